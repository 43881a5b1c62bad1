#include "platform/linux/SyslogUnifiedLog.h"

#include <syslog.h>

namespace lumivane {

namespace {
int priority(LogLevel level) {
    switch (level) {
    case LogLevel::info:
        return LOG_INFO;
    case LogLevel::notice:
        return LOG_NOTICE;
    case LogLevel::error:
        return LOG_ERR;
    }
    return LOG_NOTICE;
}
} // namespace

SyslogUnifiedLog::SyslogUnifiedLog(std::chrono::minutes retention, size_t capacity)
    : retention_(retention), capacity_(capacity == 0 ? 1 : capacity) {}

void SyslogUnifiedLog::write(std::string_view subsystem, std::string_view category, std::string_view message,
                             Clock::time_point date, LogLevel level) {
    UnifiedLogEntry entry{date, logSafeText(subsystem), logSafeText(category), "lumivane",
                          logSafeText(message)};
    entry.level = level;
    ::syslog(LOG_USER | priority(level), "[%s:%s] %s", entry.subsystem.c_str(), entry.category.c_str(),
             entry.message.c_str());
    copyLine(entry.message, date);
    keep(std::move(entry));
}

void SyslogUnifiedLog::writePlain(std::string_view message, Clock::time_point date) {
    UnifiedLogEntry entry{date, "", "", "Foundation", logSafeText(message)};
    ::syslog(LOG_USER | LOG_NOTICE, "%s", entry.message.c_str());
    copyLine(entry.message, date);
    keep(std::move(entry));
}

void SyslogUnifiedLog::keep(UnifiedLogEntry entry) {
    std::lock_guard lock(mutex_);
    const auto horizon = Clock::now() - retention_;
    while (!ring_.empty() && (ring_.size() >= capacity_ || ring_.front().date < horizon))
        ring_.pop_front();
    ring_.push_back(std::move(entry));
}

std::optional<std::vector<UnifiedLogEntry>> SyslogUnifiedLog::entries(Clock::time_point since,
                                                                      std::string*) const {
    std::lock_guard lock(mutex_);
    std::vector<UnifiedLogEntry> out;
    for (const auto& entry : ring_)
        if (entry.date >= since) out.push_back(entry);
    return out;
}

} // namespace lumivane
