#pragma once
#include <QColor>
#include <QPalette>
#include <QString>

#include <functional>

class QWidget;

namespace lumivane {

// The windows' colours: a light and a dark QPalette, and the semantic colours that widgets ask
// for by role (never by a hex value or an alpha of their own). Dark follows LUMIVANE_APPEARANCE
// ("dark" / "light"), else the application's palette, which QELAppearance sets.
namespace QELPalette {

enum class Role {
    accent,
    success,
    warning,
    error,
    muted,
    // Text: the window's text, and the quieter text of notes and labels on cards.
    text,
    secondaryText,
    // Card fills and their edges (see QELCard).
    card,
    cardEdge,
    hairline,
    insetCard,
    insetCardEdge,
    groupedCard,
    groupedCardEdge,
    floatingCard,
    floatingCardEdge,
    badge,
    warningTint,
    // A line between items, the console's ground, an off switch's disc.
    divider,
    ground,
    controlOff,
    // The desk a window stands on, and the line under a title bar or between menu items.
    underPage,
    windowSeparator,
};

bool isDark();
// Forces an appearance (tests, snapshots); std::nullopt-like reset with `follow()`.
void setDark(bool dark);
void follow();

QPalette palette(bool dark);
QColor color(Role role);
QColor color(Role role, bool dark);
// Sets a widget's text colour to a role, and remembers the role for repaintTexts().
void paintText(QWidget& widget, Role role);
// Sets a widget's style sheet from `sheet`, and again from it by repaintTexts(): a style sheet keeps
// the colours, and the palette, of the look it was set in.
void followSheet(QWidget& widget, std::function<QString()> sheet);
// Sets every such widget's text colour and style sheet again, after the program turned light or dark.
void repaintTexts();

} // namespace QELPalette

} // namespace lumivane
