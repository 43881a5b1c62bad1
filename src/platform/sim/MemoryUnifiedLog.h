#pragma once
#include "platform/UnifiedLog.h"

#include <mutex>

namespace lumivane {

// Keeps every entry; tests add entries with chosen dates and senders, and can make reading fail.
class MemoryUnifiedLog final : public UnifiedLog {
public:
    void write(std::string_view subsystem, std::string_view category, std::string_view message,
               Clock::time_point date, LogLevel level) override;
    void writePlain(std::string_view message, Clock::time_point date) override;
    std::optional<std::vector<UnifiedLogEntry>> entries(Clock::time_point since,
                                                        std::string* error) const override;

    // An entry exactly as given (no escaping), as another image of the process might log it.
    void add(UnifiedLogEntry entry);
    void failReadsWith(std::optional<std::string> error);
    std::vector<UnifiedLogEntry> all() const;

private:
    mutable std::mutex mutex_;
    std::vector<UnifiedLogEntry> entries_;
    std::optional<std::string> readError_;
};

} // namespace lumivane
