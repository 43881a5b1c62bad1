#pragma once
#include <chrono>
#include <functional>

namespace lumivane::testkit {

// Runs the main thread's event loop until the condition holds or the time runs out; true when it
// held.
bool spinUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Runs the main thread's event loop for the whole duration.
void spinFor(std::chrono::milliseconds duration);

} // namespace lumivane::testkit
