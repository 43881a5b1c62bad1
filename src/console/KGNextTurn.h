#pragma once
#include <QMetaObject>

namespace lumivane {

// Runs `work` on the event loop's next turn, once however often it is asked before then, so a
// burst of change signals redraws a console view once. `pending` is the owner's own flag.
template <class Owner> void runOnNextTurn(Owner* owner, bool& pending, void (Owner::*work)()) {
    if (pending) return;
    pending = true;
    QMetaObject::invokeMethod(
        owner,
        [owner, &pending, work] {
            pending = false;
            (owner->*work)();
        },
        Qt::QueuedConnection);
}

} // namespace lumivane
