#pragma once
#include <QColor>
#include <QPalette>

class QWidget;

namespace lumivane {

// The windows' colours: a light and a dark QPalette, and the semantic colours that widgets ask
// for by role (never by a hex value). Dark follows LUMIVANE_APPEARANCE ("dark" / "light"), else the
// desktop's palette as Qt reports it.
namespace QELPalette {

enum class Role { accent, success, warning, error, muted, card };

bool isDark();
// Forces an appearance (tests, snapshots); std::nullopt-like reset with `follow()`.
void setDark(bool dark);
void follow();

QPalette palette(bool dark);
QColor color(Role role);
QColor color(Role role, bool dark);
// Sets a widget's text colour to a role.
void paintText(QWidget& widget, Role role);

} // namespace QELPalette

} // namespace lumivane
