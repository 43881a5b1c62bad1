#include "ui/kit/QELStatusChip.h"

#include "ui/kit/QELLabels.h"
#include "ui/kit/QELSymbol.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lumivane {

QELConsoleStatusChip::QELConsoleStatusChip(QWidget* parent)
    : QELCard(Variant::chip, parent), check_(nullptr), label_(nullptr) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    content().addLayout(row);
    const QFont font = qelFont(QELTextStyle::caption, QELTextTrait::semibold);
    const int symbolSize = QFontMetrics(font).height();
    check_ = new QELSymbol("checkmark.circle.fill", QELPalette::Role::success, symbolSize, this);
    check_->setObjectName("chipCheck");
    label_ = qelPlainLabel("chipText", font, QELPalette::Role::muted, this);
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
    updateGeometry();
}

QSize QELConsoleStatusChip::sizeHint() const {
    // An empty chip keeps its padding around the height of a line.
    return QWidget::sizeHint().expandedTo({20, QFontMetrics(label_->font()).height() + 10});
}

QSize QELConsoleStatusChip::minimumSizeHint() const {
    return sizeHint();
}

QString QELConsoleStatusChip::text() const {
    return label_->text();
}

} // namespace lumivane
