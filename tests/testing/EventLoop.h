#pragma once
#include <chrono>
#include <functional>

namespace lumivane::testkit {

// The waits every test shares; a test keeps no wait of its own. Work on another thread that the
// main loop does not serve is waited for with `eventually` (testing/Eventually.h).

// Runs the main thread's event loop until the condition holds or the time runs out; true when it
// held.
bool spinUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

// The same, but waiting for events as the program's own loop does, so timers and animations keep
// their pace (a loop of spinUntil's non-waiting turns does not give them that); the condition is
// looked at every 20 ms.
bool runUntil(const std::function<bool()>& condition,
              std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Runs the main thread's event loop for the whole duration, for checks that something did not
// happen.
void spinFor(std::chrono::milliseconds duration);

} // namespace lumivane::testkit
