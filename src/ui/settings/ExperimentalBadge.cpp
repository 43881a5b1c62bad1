#include "ui/settings/ExperimentalBadge.h"

#include "ui/kit/QELCard.h"
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELTextStyle.h"

#include "ui/settings/QELSettingsForm.h"

#include <QHBoxLayout>
#include <QPainter>

namespace lumivane {

ExperimentalBadge::ExperimentalBadge(const QString& text, QWidget* parent) : QLabel(parent) {
    setObjectName("experimentalBadge");
    setTextFormat(Qt::PlainText);
    setText(text);
    applyTextStyle(*this, QELTextStyle::caption2, QELTextTrait::semibold);
    setContentsMargins(6, 2, 6, 2);
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QELPalette::paintText(*this, QELPalette::Role::muted);
}

void ExperimentalBadge::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        qelPaintCard(painter, QRectF(rect()), QELCard::look(QELCard::Variant::badge));
    }
    QLabel::paintEvent(event);
}

QWidget* qelTitleWithBadge(const QString& title, const QString& badge) {
    auto* holder = new QWidget;
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    QLabel* label = qelFormTitle(title);
    label->setWordWrap(false);
    line->addWidget(label, 0, Qt::AlignVCenter);
    line->addWidget(new ExperimentalBadge(badge), 0, Qt::AlignVCenter);
    line->addStretch(1);
    return holder;
}

} // namespace lumivane
