#include "ui/kit/QELLiveRegion.h"

namespace lumivane {

QELLiveRegion::QELLiveRegion(QWidget* parent) : QLabel(parent) {
    setObjectName("announcement");
    setTextFormat(Qt::PlainText);
    setFixedSize(1, 1);
    setContentsMargins(0, 0, 0, 0);
    // Drawn in no colour at all: present for assistive tools, invisible to the eye.
    setStyleSheet("color: transparent; background: transparent;");
}

void QELLiveRegion::announce(const QString& text) {
    // Setting the accessible name sends the NameChanged event, even for the same name; set first,
    // it keeps the label's own event for a new text from saying the change twice.
    setAccessibleName(text);
    setText(text);
    Q_EMIT announced(text);
}

void QELLiveRegion::hold(const QString& text) {
    setAccessibleName(text);
    setText(text);
}

} // namespace lumivane
