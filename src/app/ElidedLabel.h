#pragma once

#include <QLabel>

// A one-line label that cuts its text at the end to fit its width, marked with "…"; the
// whole text is in its tooltip and its accessible name (which a caller may word anew).
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent);

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString full_;
};
