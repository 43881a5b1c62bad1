#include "ui/settings/QELReconnectNotice.h"

#include "model/QELSenderModel.h"
#include "ui/kit/QELCard.h"
#include "ui/kit/QELMotion.h"
#include "ui/kit/QELPhaseLayout.h"
#include "ui/kit/QELSpinner.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>

namespace lumivane {

QELReconnectNotice::QELReconnectNotice(QELSenderModel& model, QELStrings strings, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName("reconnectNotice");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(8);
    row->addWidget(new QELSpinner(this), 0, Qt::AlignVCenter);
    label_ = qelLabel(QString::fromStdString(strings.reconnectingToApply()), QELTextStyle::callout, false,
                      false, this);
    row->addWidget(label_, 0, Qt::AlignVCenter);
    // One element for assistive tools: the spinner says nothing of its own.
    setAccessibleName(label_->text());
    // The effect is on only while fading: a still notice draws as any widget does.
    opacity_ = new QGraphicsOpacityEffect(this);
    opacity_->setEnabled(false);
    setGraphicsEffect(opacity_);
    showing_ = model_.reconnectNotice();
    setVisible(showing_);
    connect(&model_, &QELSenderModel::changed, this, &QELReconnectNotice::refresh);
}

QString QELReconnectNotice::text() const {
    return label_->text();
}

void QELReconnectNotice::refresh() {
    const bool wanted = model_.reconnectNotice();
    if (wanted == showing_) return;
    showing_ = wanted;
    if (fade_) fade_->stop();
    if (QELMotion::reduced()) {
        opacity_->setEnabled(false);
        setVisible(wanted);
        return;
    }
    if (!isVisible()) opacity_->setOpacity(0.0);
    opacity_->setEnabled(true);
    show();
    raise();
    fade_ = new QPropertyAnimation(opacity_, "opacity", this);
    fade_->setDuration(kFadeMilliseconds);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    fade_->setEndValue(wanted ? 1.0 : 0.0);
    connect(fade_, &QPropertyAnimation::finished, this, [this] {
        opacity_->setEnabled(false);
        if (!showing_) hide();
    });
    fade_->start(QAbstractAnimation::DeleteWhenStopped);
}

void QELReconnectNotice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    qelPaintCard(painter, QRectF(rect()), QELCard::look(QELCard::Variant::floating));
}

} // namespace lumivane
