#include "ui/kit/QELLabels.h"

#include <QFrame>

namespace lumivane {

using Role = QELPalette::Role;

void qelSetWrappingPolicy(QLabel& label, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical) {
    QSizePolicy policy(horizontal, vertical);
    policy.setHeightForWidth(label.wordWrap());
    label.setSizePolicy(policy);
}

QLabel* qelLabel(const QString& text, QELTextStyle style, bool muted, bool wraps, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setText(text);
    label->setWordWrap(wraps);
    applyTextStyle(*label, style);
    if (muted) QELPalette::paintText(*label, Role::muted);
    if (wraps) {
        qelSetWrappingPolicy(*label, QSizePolicy::Preferred, QSizePolicy::Minimum);
        // A row may offer more height than the text needs: the text stays on the first line's place.
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    return label;
}

QLabel* qelPlainLabel(const QString& objectName, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

QLabel* qelPlainLabel(const QString& objectName, const QFont& font, Role color, QWidget* parent) {
    QLabel* label = qelPlainLabel(objectName, font, parent);
    QELPalette::paintText(*label, color);
    return label;
}

void qelMakeSelectable(QLabel& label) {
    label.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label.setCursor(Qt::IBeamCursor);
}

QLabel* qelSectionHeading(const QString& objectName, Role color, QWidget* parent) {
    return qelPlainLabel(objectName, qelFont(QELTextStyle::caption, QELTextTrait::semibold), color, parent);
}

QLabel* qelFootnote(const QString& objectName, QWidget* parent) {
    QLabel* label = qelPlainLabel(objectName, qelFont(QELTextStyle::callout), Role::secondaryText, parent);
    label->setWordWrap(true);
    return label;
}

QLabel* qelReadOnlyValue(const QString& objectName, QWidget* parent) {
    QLabel* label = qelPlainLabel(objectName, qelFont(QELTextStyle::body), parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QFrame* qelDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QELPalette::paintText(*line, Role::divider);
    return line;
}

} // namespace lumivane
