#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane {

// The levels lines are written at; `notice` is the system's default level. The syslog backend
// writes them at LOG_INFO, LOG_NOTICE and LOG_ERR.
enum class LogLevel { info, notice, error };

// One entry of the process's unified log, as the support report reads it back.
struct UnifiedLogEntry {
    std::chrono::system_clock::time_point date;
    std::string subsystem; // empty for plain process lines
    std::string category;
    std::string sender; // the image that wrote it: "Foundation" for plain lines
    std::string message;
    LogLevel level = LogLevel::notice;
};

// The system log: entries carry a subsystem, a category and a level, are written with public
// formatting, and the current process can read back what it wrote recently. Messages are
// made log-safe on the way in (see logSafeText), so outside text cannot forge a second line.
class UnifiedLog {
public:
    using Clock = std::chrono::system_clock;

    virtual ~UnifiedLog() = default;

    virtual void write(std::string_view subsystem, std::string_view category, std::string_view message,
                       Clock::time_point date, LogLevel level) = 0;
    // Plain process lines without subsystem, at the default level: the stand-in for the Foundation
    // logging call.
    virtual void writePlain(std::string_view message, Clock::time_point date) = 0;
    // This process's entries from `since` on, oldest first; absent with `error` set when the
    // store cannot be read.
    virtual std::optional<std::vector<UnifiedLogEntry>> entries(Clock::time_point since,
                                                                std::string* error) const = 0;

    // The process-wide log: the installed backend unless a test or the program set another.
    static UnifiedLog& shared();
    static std::shared_ptr<UnifiedLog> sharedPointer();
    static void setShared(std::shared_ptr<UnifiedLog> log);

    // Where the system backend also puts every line it writes (the program's own log file): a
    // desktop without a log daemon drops syslog lines, and the support report reads the file.
    // Called on the writer's thread with the log-safe message; empty turns the copy off.
    using LineCopy = std::function<void(std::string_view message, Clock::time_point date)>;
    static void setLineCopy(LineCopy copy);
    // True when this backend hands its lines to the copy, so a caller that writes the same line
    // to the file itself does not write it twice.
    virtual bool copiesLines() const { return false; }

protected:
    static bool hasLineCopy();
    static void copyLine(std::string_view message, Clock::time_point date);
};

// A handle for one subsystem and category, like the platform's logger objects.
class Logger {
public:
    Logger(std::string subsystem, std::string category)
        : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

    // At the default level.
    void log(std::string_view message, UnifiedLog::Clock::time_point date = UnifiedLog::Clock::now()) const {
        log(LogLevel::notice, message, date);
    }
    void log(LogLevel level, std::string_view message,
             UnifiedLog::Clock::time_point date = UnifiedLog::Clock::now()) const {
        UnifiedLog::sharedPointer()->write(subsystem_, category_, message, date, level);
    }
    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

private:
    std::string subsystem_;
    std::string category_;
};

// A plain "Lumivane: " line of the engine.
inline void logPlain(std::string_view message) {
    UnifiedLog::sharedPointer()->writePlain(message, UnifiedLog::Clock::now());
}

// Text made safe for one log line: CR LF, then LF, then CR become U+23CE; every other C0 control
// and DEL becomes a visible "\xNN" escape; C1 controls, the direction controls (U+061C, U+200E,
// U+200F, U+202A to U+202E, U+2066 to U+2069) and the line and paragraph separators become "\uNNNN". Applied
// identically by the log file and the unified log, so that the support report recognises the same note in
// both.
std::string logSafeText(std::string_view text);

// How much of one outside field (a receiver's name, a teardown reason, a typed address) a line
// shows.
inline constexpr size_t kLogFieldMax = 256;

// The one way outside text enters a log line or a terminal: invalid UTF-8 becomes U+FFFD, text
// past `maxBytes` is cut at a character boundary and marked with "…(N bytes)" giving the full
// length, and the rest is escaped as logSafeText does.
std::string logSafeField(std::string_view text, size_t maxBytes = kLogFieldMax);

} // namespace lumivane
