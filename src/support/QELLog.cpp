#include "support/QELLog.h"

#include "support/QELLogFile.h"

namespace lumivane {

const Logger& QELLog::logger() {
    static const Logger instance("com.vellacor.lumivane", "qel");
    return instance;
}

void QELLog::note(std::string_view message) {
    // One date for both sides, so the report recognises the file's copy of a unified entry.
    const auto now = UnifiedLog::Clock::now();
    logger().log(message, now);
    if (!UnifiedLog::shared().copiesLines()) QELLogFile::shared().append(std::string(message), now);
}

const Logger& KGLog::connection() {
    static const Logger instance("com.kestrelgate.sender", "connection");
    return instance;
}

} // namespace lumivane
