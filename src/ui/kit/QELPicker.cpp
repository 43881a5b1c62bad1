#include "ui/kit/QELPicker.h"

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

} // namespace lumivane
