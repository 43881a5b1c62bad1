#include "ui/kit/QELPalette.h"

#include <QApplication>
#include <QWidget>

#include <optional>

namespace lumivane::QELPalette {

namespace {
std::optional<bool> forced;
}

bool isDark() {
    if (forced) return *forced;
    const QByteArray appearance = qgetenv("LUMIVANE_APPEARANCE");
    if (appearance == "dark") return true;
    if (appearance == "light") return false;
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

void setDark(bool dark) {
    forced = dark;
}

void follow() {
    forced.reset();
}

namespace {

QColor windowColor(bool dark) {
    return dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xf5, 0xf5, 0xf5);
}

QColor textColor(bool dark) {
    return dark ? QColor(0xf2, 0xf2, 0xf2) : QColor(0x1d, 0x1d, 0x1f);
}

QColor baseColor(bool dark) {
    return dark ? QColor(0x2a, 0x2a, 0x2a) : QColor(0xff, 0xff, 0xff);
}

QColor withAlpha(QColor color, float alpha) {
    color.setAlphaF(alpha);
    return color;
}

} // namespace

QPalette palette(bool dark) {
    QPalette p;
    const QColor window = windowColor(dark);
    const QColor text = textColor(dark);
    const QColor base = baseColor(dark);
    const QColor button = dark ? QColor(0x3a, 0x3a, 0x3c) : QColor(0xff, 0xff, 0xff);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, color(Role::accent, dark));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, color(Role::accent, dark));
    p.setColor(QPalette::PlaceholderText, color(Role::muted, dark));
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Disabled, QPalette::WindowText, color(Role::muted, dark));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, color(Role::muted, dark));
    p.setColor(QPalette::Disabled, QPalette::Text, color(Role::muted, dark));
    if (dark) {
        // Bevels and sunken dividers: the defaults are a light palette's (a white line on dark).
        p.setColor(QPalette::Light, QColor(0x40, 0x40, 0x42));
        p.setColor(QPalette::Midlight, QColor(0x34, 0x34, 0x36));
        p.setColor(QPalette::Mid, QColor(0x2a, 0x2a, 0x2c));
        p.setColor(QPalette::Dark, QColor(0x0e, 0x0e, 0x0f));
        p.setColor(QPalette::Shadow, Qt::black);
    }
    return p;
}

QColor color(Role role, bool dark) {
    switch (role) {
    case Role::accent:
        return dark ? QColor(0x0a, 0x84, 0xff) : QColor(0x00, 0x7a, 0xff);
    case Role::success:
        return dark ? QColor(0x32, 0xd7, 0x4b) : QColor(0x28, 0xa7, 0x45);
    case Role::warning:
        return dark ? QColor(0xff, 0x9f, 0x0a) : QColor(0xf0, 0x8a, 0x00);
    case Role::error:
        return dark ? QColor(0xff, 0x45, 0x3a) : QColor(0xd7, 0x30, 0x27);
    case Role::muted:
        return dark ? QColor(0x98, 0x98, 0x9d) : QColor(0x6e, 0x6e, 0x73);
    case Role::text:
        return textColor(dark);
    case Role::secondaryText:
        return withAlpha(textColor(dark), 0.62f);
    case Role::card:
        return dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 13);
    case Role::cardEdge:
        return withAlpha(textColor(dark), 0.10f);
    case Role::hairline:
        return dark ? QColor(255, 255, 255, 38) : QColor(0, 0, 0, 28);
    case Role::insetCard:
        // Darker(80) is lighter: an inset card stands a shade off the window either way.
        return windowColor(dark).darker(dark ? 80 : 104);
    case Role::insetCardEdge:
        return withAlpha(textColor(dark), 0.07f);
    case Role::groupedCard:
        return baseColor(dark);
    case Role::groupedCardEdge:
        return withAlpha(textColor(dark), dark ? 0.16f : 0.10f);
    case Role::floatingCard:
        return withAlpha(baseColor(dark), 0.94f);
    case Role::floatingCardEdge:
    case Role::divider:
        return withAlpha(textColor(dark), 0.12f);
    case Role::badge:
        return withAlpha(color(Role::muted, dark), 0.08f);
    case Role::warningTint:
        return withAlpha(color(Role::warning, dark), 0.1f);
    case Role::ground:
        return QColor(0, 0, 0, 5);
    case Role::controlOff:
        return withAlpha(textColor(dark), 0.11f);
    case Role::underPage:
        return dark ? QColor(0x33, 0x33, 0x36) : QColor(0xdc, 0xdc, 0xe0);
    case Role::windowSeparator:
        return dark ? QColor(255, 255, 255, 46) : QColor(0, 0, 0, 38);
    }
    return {};
}

QColor color(Role role) {
    return color(role, isDark());
}

namespace {

constexpr const char* kRoleProperty = "qelTextRole";
constexpr const char* kSheetFollower = "qelSheetFollower";

// A widget's style sheet as a function of the look, kept beside the widget.
class SheetFollower final : public QObject {
public:
    SheetFollower(QWidget& widget, std::function<QString()> sheet)
        : QObject(&widget), sheet_(std::move(sheet)) {
        setObjectName(kSheetFollower);
    }
    void apply(QWidget& widget) const { widget.setStyleSheet(sheet_()); }

private:
    std::function<QString()> sheet_;
};

void setTextColor(QWidget& widget, Role role) {
    QPalette p = widget.palette();
    p.setColor(QPalette::WindowText, color(role));
    p.setColor(QPalette::Text, color(role));
    p.setColor(QPalette::ButtonText, color(role));
    widget.setPalette(p);
}

} // namespace

void paintText(QWidget& widget, Role role) {
    widget.setProperty(kRoleProperty, static_cast<int>(role));
    setTextColor(widget, role);
}

namespace {
// Not a Q_OBJECT class: found by its name, checked by its type.
SheetFollower* sheetFollower(QWidget& widget) {
    return dynamic_cast<SheetFollower*>(
        widget.findChild<QObject*>(kSheetFollower, Qt::FindDirectChildrenOnly));
}
} // namespace

void followSheet(QWidget& widget, std::function<QString()> sheet) {
    delete sheetFollower(widget);
    (new SheetFollower(widget, std::move(sheet)))->apply(widget);
}

void repaintTexts() {
    for (QWidget* widget : QApplication::allWidgets()) {
        // Set again even when unchanged: that polishes the widget in the new palette.
        if (auto* follower = sheetFollower(*widget)) follower->apply(*widget);
        const QVariant role = widget->property(kRoleProperty);
        if (role.isValid()) setTextColor(*widget, static_cast<Role>(role.toInt()));
    }
}

} // namespace lumivane::QELPalette
