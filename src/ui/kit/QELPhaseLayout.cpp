#include "ui/kit/QELPhaseLayout.h"

#include "ui/kit/QELPalette.h"
#include "ui/kit/QELSpinner.h"
#include "ui/kit/QELSymbol.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lumivane {

QELPhaseText::QELPhaseText(const QString& text, QWidget* parent) : QLabel(parent) {
    setObjectName("phaseText");
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    applyTextStyle(*this, QELTextStyle::body);
    QELPalette::paintText(*this, QELPalette::Role::muted);
    qelSetWrappingPolicy(*this, QSizePolicy::Preferred, QSizePolicy::Minimum);
}

QELProgressLine::QELProgressLine(const QString& text, QWidget* parent) : QWidget(parent) {
    setObjectName("progressLine");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new QELSpinner, 0, Qt::AlignVCenter);
    label_ = qelLabel(text, QELTextStyle::body, true, true);
    row->addWidget(label_, 1);
    setAccessibleName(text);
}

QString QELProgressLine::text() const {
    return label_->text();
}

void QELProgressLine::setText(const QString& text) {
    label_->setText(text);
    setAccessibleName(text);
}

QELNote::QELNote(const QString& text, const QString& symbol, QWidget* parent) : QWidget(parent) {
    setObjectName("note");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* icon = new QELSymbol(symbol, QELPalette::Role::warning, 14);
    // On the first line of the text.
    auto* iconColumn = new QVBoxLayout;
    iconColumn->setContentsMargins(0, 1, 0, 0);
    iconColumn->addWidget(icon);
    iconColumn->addStretch();
    row->addLayout(iconColumn);
    label_ = qelLabel(text, QELTextStyle::body, false, true);
    row->addWidget(label_, 1);
    setAccessibleName(text);
}

QString QELNote::text() const {
    return label_->text();
}

void QELNote::setText(const QString& text) {
    label_->setText(text);
    setAccessibleName(text);
}

QELPhaseLayout::QELPhaseLayout(Content content, QWidget* parent) : QWidget(parent) {
    setObjectName("phaseLayout");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(kOuterSpacing);

    auto* head = new QVBoxLayout;
    head->setSpacing(kHeadSpacing);
    head->setContentsMargins(0, 0, 0, 0);
    if (content.symbol) {
        auto* band = new QWidget;
        band->setObjectName("symbolBand");
        band->setFixedHeight(kSymbolBand);
        auto* bandLayout = new QHBoxLayout(band);
        bandLayout->setContentsMargins(0, 0, 0, 6);
        bandLayout->addWidget(content.symbol, 0, Qt::AlignLeft | Qt::AlignBottom);
        bandLayout->addStretch();
        // The band itself is 40 high; the symbol sits on its bottom edge, above the padding.
        band->setFixedHeight(kSymbolBand + 6);
        head->addWidget(band);
    }
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    if (content.busy) titleRow->addWidget(new QELSpinner, 0, Qt::AlignVCenter);
    title_ = qelLabel(content.title, QELTextStyle::title3, false, true);
    title_->setObjectName("title");
    title_->setAccessibleName(content.title);
    titleRow->addWidget(title_, 1);
    head->addLayout(titleRow);
    for (QWidget* detail : content.detail)
        if (detail) head->addWidget(detail);
    outer->addLayout(head);
    if (content.actions) outer->addWidget(content.actions);
    outer->addStretch();
}

void QELPhaseLayout::setTitle(const QString& title) {
    title_->setText(title);
    title_->setAccessibleName(title);
}

} // namespace lumivane
