#include "ui/kit/QELRows.h"

#include "ui/kit/QELLabels.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lumivane {

using Role = QELPalette::Role;

QWidget* qelColumn(int spacing, std::initializer_list<QWidget*> items) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* item : items)
        if (item)
            layout->addWidget(item, 0,
                              qobject_cast<QAbstractButton*>(item) ? Qt::AlignLeft : Qt::Alignment());
    return box;
}

QWidget* qelRow(int spacing, std::initializer_list<QWidget*> items) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* item : items)
        if (item) layout->addWidget(item, 0, Qt::AlignVCenter);
    layout->addStretch();
    return box;
}

QELInfoRow qelInfoRow(const QString& name, QWidget* parent) {
    QELInfoRow info;
    info.row = new QWidget(parent);
    info.row->setObjectName(name);
    auto* row = new QHBoxLayout(info.row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    info.label = qelPlainLabel(name + "Label", qelFont(QELTextStyle::callout, QELTextTrait::semibold),
                               Role::muted, info.row);
    info.label->setFixedWidth(QELInfoRow::kLabelWidth);
    info.label->setWordWrap(true);
    info.value = qelPlainLabel(name + "Value", qelFont(QELTextStyle::body), Role::text, info.row);
    info.value->setWordWrap(true);
    qelSetWrappingPolicy(*info.value, QSizePolicy::Expanding, QSizePolicy::Preferred);
    qelMakeSelectable(*info.value);
    row->addWidget(info.label, 0, Qt::AlignTop);
    row->addWidget(info.value, 1, Qt::AlignTop);
    return info;
}

QELSettingRow::QELSettingRow(const QString& objectName, QWidget* control, QWidget* parent)
    : QWidget(parent), control_(control) {
    setObjectName(objectName);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    title_ = qelPlainLabel("rowTitle", qelFont(QELTextStyle::headline), Role::secondaryText, this);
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
    details_ = qelFootnote("rowDetails", this);
    column->addWidget(details_);
}

void QELSettingRow::setTexts(const QString& title, const QString& details) {
    title_->setText(title);
    details_->setText(details);
    details_->setVisible(!details.isEmpty());
}

} // namespace lumivane
