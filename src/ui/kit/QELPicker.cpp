#include "ui/kit/QELPicker.h"

#include <QStylePainter>
#include <QWheelEvent>

namespace lumivane {

QELPicker::QELPicker(QWidget* parent) : QComboBox(parent) {
    // A combo box takes the focus from the wheel by default, which would defeat the rule below.
    setFocusPolicy(Qt::StrongFocus);
}

void QELPicker::wheelEvent(QWheelEvent* event) {
    if (!hasFocus()) {
        event->ignore(); // the parent scrolls
        return;
    }
    QComboBox::wheelEvent(event);
}

QStyleOptionComboBox QELPicker::shownOption() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    }
    if (isEditable()) return option; // the line edit shows and scrolls its own text
    QRect room = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    if (!option.currentIcon.isNull()) room.setLeft(room.left() + option.iconSize.width() + 4);
    // The style draws the text a pixel in from each side of that room and cuts what reaches past
    // it. What is drawn counts, not the advance: a full-width bracket's blank half may overhang.
    const int width = room.width() - 2;
    if (option.fontMetrics.boundingRect(option.currentText).right() >= width)
        option.currentText = option.fontMetrics.elidedText(option.currentText, Qt::ElideRight, width);
    return option;
}

QString QELPicker::shownText() const {
    return shownOption().currentText;
}

void QELPicker::paintEvent(QPaintEvent*) {
    // As the combo box paints itself, with the text shortened to the room it has.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    const QStyleOptionComboBox option = shownOption();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace lumivane
