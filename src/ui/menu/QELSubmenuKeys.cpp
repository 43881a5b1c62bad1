#include "ui/menu/QELSubmenuKeys.h"

#include <QChildEvent>
#include <QMenu>

namespace lumivane {

bool followSubmenuKeys(QObject& filter, QEvent& event) {
    if (event.type() != QEvent::ChildPolished) return false;
    if (auto* sub = qobject_cast<QMenu*>(static_cast<QChildEvent&>(event).child())) {
        sub->removeEventFilter(&filter); // once, however often it is polished
        sub->installEventFilter(&filter);
    }
    return true;
}

} // namespace lumivane
