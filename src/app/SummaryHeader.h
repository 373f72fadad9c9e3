#pragma once

#include <QHeaderView>

// A tree's header line: what the run examined in it. Text too long for the tree's width
// ends in "…"; the model gives the whole text to the tooltip and to assistive tools.
class SummaryHeader : public QHeaderView {
public:
    explicit SummaryHeader(QWidget* parent);

    // The section's text as it is painted.
    QString shownText(int logicalIndex) const;

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
};
