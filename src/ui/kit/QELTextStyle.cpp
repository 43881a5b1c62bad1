#include "ui/kit/QELTextStyle.h"

#include <QApplication>
#include <QWidget>

namespace lumivane {

namespace {

void setSize(QFont& font, int pixels, QFont::Weight weight = QFont::Normal) {
    font.setPixelSize(pixels);
    if (weight != QFont::Normal) font.setWeight(weight);
}

} // namespace

QFont qelFont(QELTextStyle style, QELTextTraits traits) {
    QFont font = QApplication::font();
    switch (style) {
    case QELTextStyle::caption2:
        setSize(font, 10);
        break;
    case QELTextStyle::caption:
        setSize(font, 11);
        break;
    case QELTextStyle::callout:
        setSize(font, 12);
        break;
    case QELTextStyle::body:
        setSize(font, 13);
        break;
    case QELTextStyle::headline:
        setSize(font, 13, QFont::DemiBold);
        break;
    case QELTextStyle::figure:
        setSize(font, 14, QFont::DemiBold);
        break;
    case QELTextStyle::title3:
        setSize(font, 18, QFont::DemiBold);
        break;
    case QELTextStyle::title2:
        setSize(font, 22, QFont::DemiBold);
        break;
    case QELTextStyle::largeTitle:
        setSize(font, 31, QFont::Bold);
        break;
    case QELTextStyle::codeField:
        setSize(font, 28, QFont::Medium);
        font.setStyleHint(QFont::Monospace);
        font.setFamilies({"DejaVu Sans Mono", "Noto Sans Mono", "Monospace"});
        break;
    }
    if (traits & QELTextTrait::medium) font.setWeight(QFont::Medium);
    if (traits & QELTextTrait::semibold) font.setWeight(QFont::DemiBold);
    if (traits & QELTextTrait::bold) font.setWeight(QFont::Bold);
    if (traits & QELTextTrait::monospaced) {
        font.setStyleHint(QFont::Monospace);
        // The CJK family stays as a fallback for interface names in Chinese.
        font.setFamilies({"DejaVu Sans Mono", "Noto Sans Mono", "Monospace", "Noto Sans CJK SC"});
    }
    return font;
}

void applyTextStyle(QWidget& widget, QELTextStyle style, QELTextTraits traits) {
    widget.setFont(qelFont(style, traits));
}

} // namespace lumivane
