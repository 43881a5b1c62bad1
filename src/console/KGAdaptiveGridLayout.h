#pragma once
#include <QLayout>
#include <QList>

namespace lumivane {

// A grid whose rows hold as many equal columns as fit at a minimum width, filled in order,
// row by row; its height follows its width.
class KGAdaptiveGridLayout final : public QLayout {
public:
    static constexpr int kMinimumColumnWidth = 180;
    static constexpr int kSpacing = 12;

    explicit KGAdaptiveGridLayout(QWidget* parent = nullptr, int minimumColumnWidth = kMinimumColumnWidth,
                                  int spacing = kSpacing);
    ~KGAdaptiveGridLayout() override;

    // How many columns a width holds (at least one).
    static int columnsFor(int width, int minimumColumnWidth = kMinimumColumnWidth, int spacing = kSpacing);
    int columns() const { return columnsFor(contentsRect().width(), minimumColumnWidth_, spacing_); }

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in `rect` (or only measures) and returns the height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int minimumColumnWidth_;
    int spacing_;
};

} // namespace lumivane
