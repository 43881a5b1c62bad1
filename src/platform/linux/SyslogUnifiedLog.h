#pragma once
#include "platform/UnifiedLog.h"

#include <deque>
#include <mutex>

namespace lumivane {

// Writes to syslog ("[subsystem:category] message" at the level's priority) and to the line copy
// (UnifiedLog::setLineCopy, the program's log file) and keeps the recent entries in memory, so
// the process can read back what it logged, as the platform's log store allows.
class SyslogUnifiedLog final : public UnifiedLog {
public:
    // The ring keeps entries younger than `retention` and at most `capacity` of them.
    explicit SyslogUnifiedLog(std::chrono::minutes retention = std::chrono::minutes(30),
                              size_t capacity = 20000);

    void write(std::string_view subsystem, std::string_view category, std::string_view message,
               Clock::time_point date, LogLevel level) override;
    void writePlain(std::string_view message, Clock::time_point date) override;
    std::optional<std::vector<UnifiedLogEntry>> entries(Clock::time_point since,
                                                        std::string* error) const override;
    bool copiesLines() const override { return hasLineCopy(); }

private:
    void keep(UnifiedLogEntry entry);

    std::chrono::minutes retention_;
    size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<UnifiedLogEntry> ring_;
};

} // namespace lumivane
