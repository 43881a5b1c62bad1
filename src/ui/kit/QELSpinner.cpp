#include "ui/kit/QELSpinner.h"

#include "ui/kit/QELMotion.h"
#include "ui/kit/QELPalette.h"

#include <QPainter>

namespace lumivane {

QELSpinner::QELSpinner(QWidget* parent) : QWidget(parent) {
    setObjectName("spinner");
    setFixedSize(kSize, kSize);
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void QELSpinner::showEvent(QShowEvent*) {
    if (!QELMotion::reduced()) timer_.start();
}

void QELSpinner::hideEvent(QHideEvent*) {
    timer_.stop();
}

void QELSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor faint = QELPalette::color(QELPalette::Role::muted);
    faint.setAlphaF(0.3);
    const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(faint, 2));
    painter.drawEllipse(ring);
    painter.setPen(QPen(QELPalette::color(QELPalette::Role::muted), 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(ring, -angle_ * 16, 100 * 16);
}

} // namespace lumivane
