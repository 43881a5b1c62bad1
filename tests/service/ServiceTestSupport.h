#pragma once
#include "testing/IpCommand.h"

#include <chrono>
#include <functional>

namespace lumivane::servicetest {

using testkit::ip;

// Runs the main thread's event loop until the condition holds or the time runs out.
bool spinUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

} // namespace lumivane::servicetest
