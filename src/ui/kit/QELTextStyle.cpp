#include "ui/kit/QELTextStyle.h"

#include <QApplication>
#include <QWidget>

namespace lumivane {

QFont qelFont(QELTextStyle style) {
    QFont font = QApplication::font();
    switch (style) {
    case QELTextStyle::body:
        font.setPixelSize(13);
        break;
    case QELTextStyle::callout:
        font.setPixelSize(12);
        break;
    case QELTextStyle::headline:
        font.setPixelSize(13);
        font.setWeight(QFont::DemiBold);
        break;
    case QELTextStyle::title2:
        font.setPixelSize(22);
        font.setWeight(QFont::DemiBold);
        break;
    case QELTextStyle::title3:
        font.setPixelSize(18);
        font.setWeight(QFont::DemiBold);
        break;
    case QELTextStyle::codeField:
        font.setPixelSize(28);
        font.setWeight(QFont::Medium);
        font.setStyleHint(QFont::Monospace);
        font.setFamilies({"DejaVu Sans Mono", "Noto Sans Mono", "Monospace"});
        break;
    }
    return font;
}

void applyTextStyle(QWidget& widget, QELTextStyle style) {
    widget.setFont(qelFont(style));
}

} // namespace lumivane
