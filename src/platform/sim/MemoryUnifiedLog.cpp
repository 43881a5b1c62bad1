#include "platform/sim/MemoryUnifiedLog.h"

namespace lumivane {

void MemoryUnifiedLog::write(std::string_view subsystem, std::string_view category, std::string_view message,
                             Clock::time_point date, LogLevel level) {
    add({date, logSafeText(subsystem), logSafeText(category), "lumivane", logSafeText(message), level});
}

void MemoryUnifiedLog::writePlain(std::string_view message, Clock::time_point date) {
    add({date, "", "", "Foundation", logSafeText(message)});
}

void MemoryUnifiedLog::add(UnifiedLogEntry entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
}

void MemoryUnifiedLog::failReadsWith(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    readError_ = std::move(error);
}

std::vector<UnifiedLogEntry> MemoryUnifiedLog::all() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::optional<std::vector<UnifiedLogEntry>> MemoryUnifiedLog::entries(Clock::time_point since,
                                                                      std::string* error) const {
    std::lock_guard lock(mutex_);
    if (readError_) {
        if (error) *error = *readError_;
        return std::nullopt;
    }
    std::vector<UnifiedLogEntry> out;
    for (const auto& entry : entries_)
        if (entry.date >= since) out.push_back(entry);
    return out;
}

} // namespace lumivane
