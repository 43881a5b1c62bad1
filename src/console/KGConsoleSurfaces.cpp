#include "console/KGConsoleSurfaces.h"

#include "console/KGConsoleStyle.h"
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELSymbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace lumivane {

namespace {

// The fill, then the hairline drawn inside the shape's edge.
void paintFramed(QWidget& widget, qreal radius) {
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    constexpr qreal kLine = 0.5;
    const QRectF outer = QRectF(widget.rect());
    QPainterPath shape;
    shape.addRoundedRect(outer, radius, radius);
    painter.fillPath(shape, KGConsoleStyle::fill());
    const QRectF inner = outer.adjusted(kLine / 2, kLine / 2, -kLine / 2, -kLine / 2);
    painter.setPen(QPen(KGConsoleStyle::separator(), kLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(inner, radius - kLine / 2, radius - kLine / 2);
}

} // namespace

KGSurface::KGSurface(int padding, int radius, QWidget* parent)
    : QFrame(parent), padding_(padding), radius_(radius), content_(new QVBoxLayout(this)) {
    content_->setContentsMargins(padding, padding, padding, padding);
    content_->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void KGSurface::paintEvent(QPaintEvent*) {
    paintFramed(*this, radius_);
}

QELConsoleStatusChip::QELConsoleStatusChip(QWidget* parent)
    : QWidget(parent), check_(nullptr), label_(nullptr) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(5);
    const QFont font = KGConsoleStyle::font(KGConsoleStyle::Text::footnote, true);
    const int symbolSize = QFontMetrics(font).height();
    check_ = new QELSymbol("checkmark.circle.fill", QELPalette::color(QELPalette::Role::success), symbolSize,
                           this);
    check_->setObjectName("chipCheck");
    label_ = KGConsoleStyle::label("chipText", font, true, this);
    row->addWidget(check_, 0, Qt::AlignVCenter);
    row->addWidget(label_, 0, Qt::AlignVCenter);
    // Hidden widgets take no room in the row: an unhealthy chip holds the text alone.
    check_->setVisible(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QELConsoleStatusChip::setStatus(const QString& text, bool healthy) {
    healthy_ = healthy;
    check_->setVisible(healthy);
    label_->setText(text);
    label_->setVisible(!text.isEmpty());
    // An empty chip keeps the height of a line of text.
    setMinimumHeight(QFontMetrics(label_->font()).height() + 10);
}

QString QELConsoleStatusChip::text() const {
    return label_->text();
}

void QELConsoleStatusChip::paintEvent(QPaintEvent*) {
    paintFramed(*this, height() / 2.0);
}

} // namespace lumivane
