#include "ui/kit/QELLiveRegion.h"

#include <QAccessible>
#include <QAccessibleEvent>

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
    setText(text);
    setAccessibleName(text);
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
    Q_EMIT announced(text);
}

} // namespace lumivane
