#include "ui/menu/QELMenuActionQueue.h"
#include "platform/MainThread.h"

#include <QCoreApplication>

namespace lumivane {

void QELMenuActionQueue::nextTurn(QELMenuWork work) {
    runOnNextTurn(QCoreApplication::instance(), std::move(work));
}

void QELMenuActionQueue::run(QELMenuWork work) {
    if (!isOpen_) {
        schedule_(std::move(work));
        return;
    }
    pending_ = std::move(work);
}

void QELMenuActionQueue::opened() {
    isOpen_ = true;
    pending_.reset();
}

void QELMenuActionQueue::closed() {
    isOpen_ = false;
    if (!pending_) return;
    QELMenuWork work = std::move(*pending_);
    pending_.reset();
    schedule_(std::move(work));
}

} // namespace lumivane
