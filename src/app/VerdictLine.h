#pragma once

#include "app/ElidedLabel.h"
#include "engine/run/CompareRun.h"

// The line that keeps a run's verdict in view after the run: the verdict and what was
// found, in a colour for each outcome that stands out from the window's background in a
// light and a dark palette alike. Cut to the window's width like any ElidedLabel. Hidden
// until a run has a verdict.
class VerdictLine : public ElidedLabel {
public:
    explicit VerdictLine(QWidget* parent);

    // The verdict and the findings counted by kind, as the line shows them.
    static QString textFor(const CompareResult& result);
    void showVerdict(CompareResult::Outcome outcome, const QString& text);
    void clearVerdict();

protected:
    void changeEvent(QEvent* event) override;

private:
    void paint();

    CompareResult::Outcome outcome_ = CompareResult::Outcome::Incomplete;
};
