#include "platform/LoopInbox.h"

#include <QCoreApplication>
#include <QEvent>

namespace lumivane {

namespace {
QEvent::Type drainType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}
} // namespace

LoopInbox::~LoopInbox() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard guard(lock_);
        dropped.swap(work_);
    }
    // The closures in `dropped` go after the lock is released.
}

void LoopInbox::post(std::function<void()> work) {
    std::lock_guard guard(lock_);
    work_.push_back(std::move(work));
    if (drainPosted_) return;
    drainPosted_ = true;
    // Made under the lock, so the thread that reads it under the lock reads it after it was made.
    QCoreApplication::postEvent(this, new QEvent(drainType()));
}

bool LoopInbox::event(QEvent* e) {
    bool drain = false;
    std::function<void()> next;
    {
        // The type is read under the lock: a drain event was made under it by another thread.
        std::lock_guard guard(lock_);
        drain = e->type() == drainType();
        if (drain) {
            // One at a time, and the next event asked for before this work runs: work that runs a
            // nested event loop lets the rest run inside it, still in the order it was posted.
            if (!work_.empty()) {
                next = std::move(work_.front());
                work_.pop_front();
            }
            if (work_.empty())
                drainPosted_ = false;
            else
                QCoreApplication::postEvent(this, new QEvent(drainType()));
        }
    }
    // Qt's own events, a deletion among them, are handled off the lock.
    if (!drain) return QObject::event(e);
    if (next) next();
    return true;
}

} // namespace lumivane
