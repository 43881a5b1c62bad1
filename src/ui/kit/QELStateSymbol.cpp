#include "ui/kit/QELStateSymbol.h"

#include "ui/kit/QELPalette.h"

#include <QPainter>
#include <QPainterPath>

namespace lumivane {

QELStateSymbol::QELStateSymbol(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    setFixedSize(16, 16);
}

void QELStateSymbol::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPen mark(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (kind_) {
    case Kind::passed: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QELPalette::color(QELPalette::Role::success));
        painter.drawEllipse(box);
        painter.setPen(mark);
        QPainterPath check;
        check.moveTo(box.left() + 3.5, box.center().y() + 0.3);
        check.lineTo(box.center().x() - 1, box.bottom() - 4);
        check.lineTo(box.right() - 3.3, box.top() + 4.2);
        painter.strokePath(check, mark);
        break;
    }
    case Kind::attention: {
        QPainterPath triangle;
        triangle.moveTo(box.center().x(), box.top());
        triangle.lineTo(box.right(), box.bottom() - 0.5);
        triangle.lineTo(box.left(), box.bottom() - 0.5);
        triangle.closeSubpath();
        painter.fillPath(triangle, QELPalette::color(QELPalette::Role::warning));
        painter.setPen(mark);
        painter.drawLine(QPointF(box.center().x(), box.top() + 4.5),
                         QPointF(box.center().x(), box.bottom() - 5));
        painter.drawPoint(QPointF(box.center().x(), box.bottom() - 2.5));
        break;
    }
    case Kind::pending: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QELPalette::color(QELPalette::Role::muted));
        painter.drawEllipse(box);
        painter.setPen(mark);
        painter.drawLine(box.center(), QPointF(box.center().x(), box.top() + 3.5));
        painter.drawLine(box.center(), QPointF(box.right() - 4, box.center().y()));
        break;
    }
    }
}

} // namespace lumivane
