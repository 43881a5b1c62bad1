#include "platform/LoopInbox.h"

#include <QCoreApplication>
#include <QEvent>

#include <optional>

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
    std::optional<size_t> gathered;
    {
        // The type is read under the lock: a drain event was made under it by another thread.
        std::lock_guard guard(lock_);
        if (e->type() == drainType()) {
            gathered = work_.size();
            drainPosted_ = false;
        }
    }
    // Qt's own events, a deletion among them, are handled off the lock.
    if (!gathered) return QObject::event(e);
    // What had gathered runs now, taken one piece at a time; what comes meanwhile waits for the
    // next event, so work that posts itself again cannot hold the loop.
    for (size_t i = 0; i < *gathered; ++i) {
        std::function<void()> next = takeNext();
        if (!next) break; // a nested loop ran the rest
        next();
    }
    return true;
}

std::function<void()> LoopInbox::takeNext() {
    std::lock_guard guard(lock_);
    if (work_.empty()) return {};
    std::function<void()> next = std::move(work_.front());
    work_.pop_front();
    // Asked before this piece runs: if it runs a nested event loop, the rest starts inside it,
    // still in the order it was posted.
    if (!work_.empty() && !drainPosted_) {
        drainPosted_ = true;
        QCoreApplication::postEvent(this, new QEvent(drainType()));
    }
    return next;
}

} // namespace lumivane
