#pragma once
#include "platform/SerialQueue.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace lumivane {

// The rolling plain-text log: sender.log and at most one previous file, sender.old.log, each kept
// under 2 MiB. All file work runs on one serial queue, so any thread may append; failures to
// create, open or write make lines disappear silently (they still reach the unified log), as do
// lines for a sender.log that is no regular file (a FIFO there is never waited on), which is said
// once on standard error and in the unified log.
class QELLogFile {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    static constexpr size_t kSizeLimit = 2 * 1024 * 1024;

    explicit QELLogFile(std::filesystem::path directory);
    ~QELLogFile();
    QELLogFile(const QELLogFile&) = delete;
    QELLogFile& operator=(const QELLogFile&) = delete;

    // The one log of the process, in the logs folder (~/Library/Logs/Lumivane's stand-in).
    static QELLogFile& shared();
    // From now on every line the system log takes is also appended to shared().
    static void copySystemLogLines();

    const std::filesystem::path& url() const { return url_; }
    const std::filesystem::path& oldURL() const { return oldURL_; }

    // Returns at once; the line is formatted and written on the queue.
    void append(std::string message, TimePoint date);
    // The lines of both files stamped at or after `since`, oldest file first, each as
    // "HH:mm:ss.SSS message", read from the last kSizeLimit bytes of each. Waits until every
    // earlier append has been written.
    std::vector<std::string> lines(TimePoint since);

    // The reading rule of lines(since:) for one file's text: well-formed lines stamped at or after
    // `since`, shortened to their time of day and message.
    static void collectLines(std::string_view text, TimePoint since, std::vector<std::string>& out);

private:
    static std::string formatLine(std::string_view message, TimePoint date);
    void write(const std::string& data);
    bool openHandle();
    void closeHandle();
    void rotate();

    std::filesystem::path url_;
    std::filesystem::path oldURL_;
    int handle_ = -1;
    bool takesSystemLogLines_ = false;
    bool saidNotRegular_ = false; // on the queue
    SerialQueue queue_{"com.vellacor.lumivane.logfile"};
};

} // namespace lumivane
