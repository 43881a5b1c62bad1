#include "ui/kit/QELStyle.h"

#include "ui/kit/QELPalette.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace lumivane {

QELStyle::QELStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

void QELStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    const bool box = element == PE_IndicatorCheckBox;
    if (!box && element != PE_IndicatorRadioButton) return;
    if (!(option->state & State_Off) || !(option->state & State_Enabled)) return;
    // The same outline Fusion draws, in a colour that stands out from both the window and the field.
    const bool dark = option->palette.color(QPalette::Window).lightness() < 128;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(QELPalette::color(QELPalette::Role::muted, dark), 1));
    const QRect r = option->rect;
    if (box) {
        painter->drawRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
    } else {
        const qreal radius = (r.width() + (r.width() + 1) % 2) / 2.0 - 1;
        painter->drawEllipse(QPointF(r.center() + QPoint(1, 1)), radius, radius);
    }
    painter->restore();
}

} // namespace lumivane
