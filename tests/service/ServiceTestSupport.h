#pragma once
#include <chrono>
#include <functional>
#include <initializer_list>

namespace lumivane::servicetest {

// Runs ip(8) with the given arguments (never through a shell); true on exit status 0.
bool ip(std::initializer_list<const char*> arguments);

// Runs the main thread's event loop until the condition holds or the time runs out.
bool spinUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

} // namespace lumivane::servicetest
