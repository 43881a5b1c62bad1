#pragma once
#include <QColor>
#include <QWidget>

#include <optional>
#include <vector>

class QMenu;

namespace lumivane {

// A card of the menu drawings: an optional fill with rounded corners and a thin outline (the
// outline only when rounded). Children are placed by hand, top left first.
class QELSnapshotPanel final : public QWidget {
public:
    explicit QELSnapshotPanel(QWidget* parent = nullptr);

    std::optional<QColor> fill;
    qreal cornerRadius = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Menus drawn flat, as they look when open: one menu as a panel 310 wide, several side by side on
// a sheet. The drawing reads the menu's items; item views (a QWidgetAction's widget) move into
// the panel.
namespace QELSnapshotMenus {

inline constexpr int kPanelWidth = 310;
inline constexpr int kRowHeight = 22;
inline constexpr int kSeparatorHeight = 11;
inline constexpr int kEdge = 5;
inline constexpr int kCheckX = 10;
inline constexpr int kImageX = 24;
inline constexpr int kImageSize = 14;
inline constexpr int kTitleX = 24;
inline constexpr int kTitleAfterImageX = 44;
inline constexpr int kRightEdge = 298;
inline constexpr int kSheetMargin = 16;
inline constexpr int kSheetGap = 12;

QELSnapshotPanel* menuPanel(QMenu& menu);
QELSnapshotPanel* menuSheet(const std::vector<QMenu*>& menus);

} // namespace QELSnapshotMenus

} // namespace lumivane
