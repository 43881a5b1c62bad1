#include "console/KGConsoleStyle.h"

#include "ui/kit/QELPalette.h"

#include <QApplication>
#include <QLabel>

namespace lumivane::KGConsoleStyle {

QFont font(Text text, bool semibold, bool monospaced) {
    QFont font = QApplication::font();
    switch (text) {
    case Text::caption:
        font.setPixelSize(11);
        break;
    case Text::footnote:
        font.setPixelSize(11);
        break;
    case Text::subheadline:
        font.setPixelSize(12);
        break;
    case Text::body:
        font.setPixelSize(13);
        break;
    }
    if (semibold) font.setWeight(QFont::DemiBold);
    if (monospaced) {
        font.setStyleHint(QFont::Monospace);
        // The CJK family stays as a fallback for interface names in Chinese.
        font.setFamilies({"DejaVu Sans Mono", "Noto Sans Mono", "Monospace", "Noto Sans CJK SC"});
    }
    return font;
}

QFont sized(int pixels, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QColor fill() {
    return QELPalette::color(QELPalette::Role::card);
}

QColor separator() {
    return QELPalette::isDark() ? QColor(255, 255, 255, 38) : QColor(0, 0, 0, 28);
}

QColor secondaryText() {
    return QELPalette::color(QELPalette::Role::muted);
}

QColor primaryText() {
    return QELPalette::palette(QELPalette::isDark()).color(QPalette::WindowText);
}

QLabel* label(const QString& objectName, const QFont& font, bool secondary, QWidget* parent) {
    auto* made = new QLabel(parent);
    made->setObjectName(objectName);
    made->setTextFormat(Qt::PlainText);
    made->setFont(font);
    setSecondary(*made, secondary);
    return made;
}

void setSecondary(QLabel& label, bool secondary) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, secondary ? secondaryText() : primaryText());
    label.setPalette(palette);
}

void makeSelectable(QLabel& label) {
    label.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label.setCursor(Qt::IBeamCursor);
}

} // namespace lumivane::KGConsoleStyle
