#include "ui/kit/QELDialogParts.h"

#include "ui/kit/QELButtons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumivane {

QLabel* qelDialogLabel(const QString& text, const QString& objectName, QELTextStyle style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    applyTextStyle(*label, style);
    return label;
}

QVBoxLayout* qelDialogColumn(QDialog& dialog) {
    auto* column = new QVBoxLayout(&dialog);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(12);
    return column;
}

void qelDialogCloseButton(QDialog& dialog, QVBoxLayout& column, const QString& title,
                          const QString& objectName) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* button = qelButton(title, objectName, QELButtonKind::prominent, false, &dialog);
    button->setDefault(true);
    row->addWidget(button);
    column.addLayout(row);
    QObject::connect(button, &QPushButton::clicked, &dialog, &QDialog::accept);
}

} // namespace lumivane
