#pragma once
#include "platform/UnifiedLog.h"

#include <string_view>

namespace lumivane {

// Notes meant for the support report: each goes to the unified log (subsystem
// "com.vellacor.lumivane", category "qel") and to the rolling log file. Callers start their
// messages with "[qel] " themselves. Safe from any thread.
namespace QELLog {

const Logger& logger();
void note(std::string_view message);

} // namespace QELLog

// The engine's connection, pairing, heartbeat, pointer and capture lines.
namespace KGLog {

const Logger& connection();

} // namespace KGLog

} // namespace lumivane
