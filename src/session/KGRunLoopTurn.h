#pragma once
#include "platform/Clock.h"

#include <functional>

namespace lumivane {

// A nested turn of the main run loop for a while: other main-thread work (timers, posted blocks,
// display notices) runs inside it. Display set-up waits this way between attempts.
using RunLoopTurn = std::function<void(Nanos)>;

// The default turn: Qt's event loop for that long where time passes by itself; on a clock with a
// time of its own, posted events are delivered and the clock is moved on (firing its timers), so
// tests move in steps.
void runMainLoopFor(Clock& clock, Nanos duration);

inline RunLoopTurn mainLoopTurn(Clock& clock) {
    return [&clock](Nanos d) { runMainLoopFor(clock, d); };
}

} // namespace lumivane
