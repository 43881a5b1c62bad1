#include "console/KGAdaptiveGridLayout.h"

#include <QWidget>

#include <algorithm>

namespace lumivane {

KGAdaptiveGridLayout::KGAdaptiveGridLayout(QWidget* parent, int minimumColumnWidth, int spacing)
    : QLayout(parent), minimumColumnWidth_(minimumColumnWidth), spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

KGAdaptiveGridLayout::~KGAdaptiveGridLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

int KGAdaptiveGridLayout::columnsFor(int width, int minimumColumnWidth, int spacing) {
    if (minimumColumnWidth <= 0) return 1;
    return std::max(1, (width + spacing) / (minimumColumnWidth + spacing));
}

void KGAdaptiveGridLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* KGAdaptiveGridLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* KGAdaptiveGridLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int KGAdaptiveGridLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    return arrange(QRect(0, 0, width - m.left() - m.right(), 0), false) + m.top() + m.bottom();
}

QSize KGAdaptiveGridLayout::minimumSize() const {
    // Only one tile's worth: the height at the columns the grid gets comes from heightForWidth. A
    // one-column height here would hold every wider grid at that height, leaving empty space below.
    const QMargins m = contentsMargins();
    int height = 0;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) height = std::max(height, item->minimumSize().height());
    return {minimumColumnWidth_ + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize KGAdaptiveGridLayout::sizeHint() const {
    // Wide enough for every item side by side at the minimum width.
    const int n = std::max<int>(1, static_cast<int>(items_.size()));
    const int width = n * minimumColumnWidth_ + (n - 1) * spacing_;
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), heightForWidth(width + m.left() + m.right())};
}

void KGAdaptiveGridLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(contentsRect(), true);
}

int KGAdaptiveGridLayout::arrange(const QRect& rect, bool apply) const {
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) shown.append(item);
    if (shown.isEmpty()) return 0;
    const int columns = columnsFor(rect.width(), minimumColumnWidth_, spacing_);
    const int columnWidth = std::max(0, (rect.width() - (columns - 1) * spacing_) / columns);
    int y = rect.y();
    for (int first = 0; first < shown.size(); first += columns) {
        const int last = std::min<int>(first + columns, static_cast<int>(shown.size()));
        int rowHeight = 0;
        for (int i = first; i < last; ++i) {
            QLayoutItem* item = shown.at(i);
            const int height =
                item->hasHeightForWidth() ? item->heightForWidth(columnWidth) : item->sizeHint().height();
            rowHeight = std::max(rowHeight, height);
        }
        if (apply)
            for (int i = first; i < last; ++i)
                shown.at(i)->setGeometry(
                    QRect(rect.x() + (i - first) * (columnWidth + spacing_), y, columnWidth, rowHeight));
        y += rowHeight + (last < shown.size() ? spacing_ : 0);
    }
    return y - rect.y();
}

} // namespace lumivane
