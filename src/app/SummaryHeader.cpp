#include "app/SummaryHeader.h"

#include <QStyleOptionHeader>

SummaryHeader::SummaryHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setStretchLastSection(true);
    setSectionsClickable(false);
    setSectionsMovable(false);
}

QString SummaryHeader::shownText(int logicalIndex) const {
    const QString text =
        model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    // The section may reach past the view: only what is in view counts.
    const int width = std::min(sectionSize(logicalIndex), viewport()->width()) -
                      2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    return fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, width));
}

// The style draws the label as it is given: cut here, the cut is marked.
void SummaryHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const {
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    option->text = shownText(logicalIndex);
}
