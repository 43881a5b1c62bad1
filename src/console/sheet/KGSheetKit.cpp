#include "console/sheet/KGSheetKit.h"

#include "ui/kit/QELPalette.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace lumivane {

namespace {

constexpr int kFootnotePx = 12;
constexpr int kSubheadlinePx = 13;
constexpr int kCaptionPx = 11;

QColor secondaryText(const QWidget& widget) {
    QColor color = widget.palette().color(QPalette::WindowText);
    color.setAlphaF(0.62f);
    return color;
}

} // namespace

KGSheetCard::KGSheetCard(Kind kind, QWidget* parent) : QFrame(parent), kind_(kind) {
    content_ = new QVBoxLayout(this);
    const int pad = kind == Kind::card ? 16 : 12;
    content_->setContentsMargins(pad, pad, pad, pad);
    content_->setSpacing(12);
}

void KGSheetCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = QELPalette::isDark();
    QColor fill = QELPalette::color(QELPalette::Role::card, dark);
    if (kind_ == Kind::subcard) fill = palette().color(QPalette::Window).darker(dark ? 80 : 104);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(kind_ == Kind::card ? 0.10f : 0.07f);
    const qreal radius = kind_ == Kind::card ? 14 : 10;
    painter.setPen(QPen(edge, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

KGSheetSection::KGSheetSection(const QString& objectName, QWidget* parent) : KGSheetCard(Kind::card, parent) {
    setObjectName(objectName);
    title_ = plainLabel("sectionTitle", kCaptionPx, true, true, this);
    content().addWidget(title_);
}

KGSheetRow::KGSheetRow(const QString& objectName, QWidget* control, QWidget* parent)
    : QWidget(parent), control_(control) {
    setObjectName(objectName);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    title_ = plainLabel("rowTitle", kSubheadlinePx, true, true, this);
    title_->setWordWrap(true);
    title_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    line->addWidget(title_, 1);
    control->setParent(this);
    control->setMaximumWidth(kControlWidth);
    auto* holder = new QWidget(this);
    holder->setFixedWidth(kControlWidth);
    auto* holderLayout = new QHBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    // A value fills the width and wraps; a control keeps its size at the trailing end.
    if (qobject_cast<QLabel*>(control)) {
        holderLayout->addWidget(control, 1);
    } else {
        holderLayout->addStretch(1);
        holderLayout->addWidget(control, 0, Qt::AlignTop);
    }
    line->addWidget(holder);
    column->addLayout(line);
    details_ = footnote("rowDetails", this);
    column->addWidget(details_);
}

void KGSheetRow::setTexts(const QString& title, const QString& details) {
    title_->setText(title);
    details_->setText(details);
    details_->setVisible(!details.isEmpty());
}

QLabel* plainLabel(const QString& objectName, int pixelSize, bool semibold, bool secondary, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    if (semibold) font.setWeight(QFont::DemiBold);
    label->setFont(font);
    if (secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, secondaryText(*label));
        label->setPalette(palette);
    }
    return label;
}

QLabel* footnote(const QString& objectName, QWidget* parent) {
    QLabel* label = plainLabel(objectName, kFootnotePx, false, true, parent);
    label->setWordWrap(true);
    return label;
}

QLabel* readOnlyValue(const QString& objectName, QWidget* parent) {
    QLabel* label = plainLabel(objectName, kSubheadlinePx, false, false, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette palette = line->palette();
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.12f);
    palette.setColor(QPalette::WindowText, color);
    line->setPalette(palette);
    return line;
}

KGStateSymbol::KGStateSymbol(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    setFixedSize(16, 16);
}

void KGStateSymbol::paintEvent(QPaintEvent*) {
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
