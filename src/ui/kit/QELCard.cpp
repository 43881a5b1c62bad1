#include "ui/kit/QELCard.h"

#include "ui/kit/QELLabels.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <iterator>

namespace lumivane {

namespace {

using Role = QELPalette::Role;
using Edge = QELCardLook::Edge;

qreal radiusFor(const QELCardLook& look, const QRectF& shape) {
    return look.radius == QELCardLook::kCapsule ? shape.height() / 2 : look.radius;
}

} // namespace

void qelPaintCard(QPainter& painter, const QRectF& rect, const QELCardLook& look) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (look.edge) {
    case Edge::none: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QELPalette::color(look.fill));
        const qreal radius = radiusFor(look, rect);
        painter.drawRoundedRect(rect, radius, radius);
        break;
    }
    case Edge::inner: {
        const qreal radius = radiusFor(look, rect);
        QPainterPath shape;
        shape.addRoundedRect(rect, radius, radius);
        painter.fillPath(shape, QELPalette::color(look.fill));
        const qreal half = look.edgeWidth / 2;
        painter.setPen(QPen(QELPalette::color(look.edgeColor), look.edgeWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), radius - half, radius - half);
        break;
    }
    case Edge::outline: {
        const qreal half = look.edgeWidth / 2;
        const QRectF shape = rect.adjusted(half, half, -half, -half);
        const qreal radius = radiusFor(look, shape);
        painter.setPen(QPen(QELPalette::color(look.edgeColor), look.edgeWidth));
        painter.setBrush(QELPalette::color(look.fill));
        painter.drawRoundedRect(shape, radius, radius);
        break;
    }
    }
    painter.restore();
}

const QELCardLook& QELCard::look(Variant variant) {
    // In the order of QELCard::Variant.
    static const QELCardLook looks[] = {
        // block, blockInset, chip
        {18, Role::card, Edge::inner, Role::hairline, 0.5, {16, 16, 16, 16}, 0, true},
        {14, Role::card, Edge::inner, Role::hairline, 0.5, {14, 14, 14, 14}, 0, true},
        {QELCardLook::kCapsule, Role::card, Edge::inner, Role::hairline, 0.5, {10, 5, 10, 5}, 0, false},
        // section, sectionInset
        {14, Role::card, Edge::outline, Role::cardEdge, 1, {16, 16, 16, 16}, 12, false},
        {10, Role::insetCard, Edge::outline, Role::insetCardEdge, 1, {12, 12, 12, 12}, 12, false},
        // grouped
        {8, Role::groupedCard, Edge::outline, Role::groupedCardEdge, 1, {}, 0, false},
        // floating, badge
        {QELCardLook::kCapsule, Role::floatingCard, Edge::outline, Role::floatingCardEdge, 1, {}, 0, false},
        {QELCardLook::kCapsule, Role::badge, Edge::none, Role::hairline, 0, {}, 0, false},
        // warning
        {10, Role::warningTint, Edge::none, Role::hairline, 0, {12, 12, 12, 12}, 8, false},
        // listRow
        {10, Role::card, Edge::none, Role::hairline, 0, {12, 12, 12, 12}, 12, false},
    };
    static_assert(std::size(looks) == static_cast<size_t>(Variant::listRow) + 1);
    return looks[static_cast<size_t>(variant)];
}

QELCard::QELCard(Variant variant, QWidget* parent)
    : QFrame(parent), variant_(variant), content_(new QVBoxLayout(this)) {
    const QELCardLook& card = look(variant);
    content_->setContentsMargins(card.padding);
    content_->setSpacing(card.spacing);
    if (card.fillsWidth) setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void QELCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    qelPaintCard(painter, QRectF(rect()), look(variant_));
}

QELSectionCard::QELSectionCard(const QString& objectName, QWidget* parent)
    : QELCard(Variant::section, parent) {
    setObjectName(objectName);
    title_ = qelSectionHeading("sectionTitle", QELPalette::Role::secondaryText, this);
    content().addWidget(title_);
}

void QELSectionCard::setTitle(const QString& title) {
    title_->setText(title);
}

} // namespace lumivane
