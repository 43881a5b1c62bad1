#include "support/KGInputDebugLogWriter.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/UnifiedLog.h"
#include "platform/Utf8.h"
#include "support/KGInputDebugLog.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivane {

namespace {

constexpr std::string_view kRemovedNote =
    "removed an input log from an earlier version (it could hold key codes)";
constexpr size_t kFirstLineBytes = 256;

// UTC to the second, as the platform's ISO 8601 formatter writes it by default.
std::string iso8601(std::chrono::system_clock::time_point date) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text, length);
}

// The log can hold key codes: a folder created for it is the user's alone.
void makeFolder(const std::filesystem::path& logs) {
    std::error_code ignored;
    std::filesystem::create_directories(logs.parent_path().parent_path(), ignored);
    ::mkdir(logs.parent_path().c_str(), 0700);
    ::mkdir(logs.c_str(), 0700);
}

bool isThere(const std::filesystem::path& file, struct stat* info = nullptr) {
    struct stat ignored {};
    return ::lstat(file.c_str(), info ? info : &ignored) == 0;
}

void appendTo(const std::filesystem::path& file, const std::string& data) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    ::fchmod(fd, 0600); // also a file started over in place, or one left by something else
    const char* cursor = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, cursor, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        cursor += n;
        left -= static_cast<size_t>(n);
    }
    ::close(fd);
}

} // namespace

KGAsyncInputDebugLogWriter::KGAsyncInputDebugLogWriter(WallClock now) : now_(std::move(now)) {}

void KGAsyncInputDebugLogWriter::enqueue(std::string text) {
    writeQueue_.async([this, text = std::move(text)] { write(text); });
}

void KGAsyncInputDebugLogWriter::removeOldFormat() {
    writeQueue_.async([this] {
        if (removeOldFormatOnce()) write(std::string(kRemovedNote));
    });
}

void KGAsyncInputDebugLogWriter::waitUntilWritten() {
    writeQueue_.sync([] {});
}

void KGAsyncInputDebugLogWriter::write(const std::string& text) {
    try {
        const auto url = KGInputDebugLog::url();
        const auto oldURL = KGInputDebugLog::oldURL();
        const std::string stamp = iso8601(now_());
        auto entry = [&](std::string_view line) { return stamp + " " + std::string(line) + "\n"; };
        const std::string marker = entry(KGInputDebugLog::formatMarker);

        std::string out = entry(logSafeText(text));
        makeFolder(url.parent_path());
        if (removeOldFormatOnce()) out = entry(kRemovedNote) + out;

        struct stat info {};
        bool present = isThere(url, &info);
        if (present && static_cast<uintmax_t>(info.st_size) >= KGInputDebugLog::kRotationSize) {
            std::error_code ignored;
            std::filesystem::remove(oldURL, ignored);
            const std::string oldName = oldURL.filename().string();
            if (::rename(url.c_str(), oldURL.c_str()) == 0) {
                present = false;
                out = entry("log rotated at " + std::to_string(KGInputDebugLog::kRotationSize) +
                            " bytes; the part before is " + oldName + ", and any older part was removed") +
                      out;
            } else {
                // The older part cannot make room: start over rather than grow without bound.
                const int fd = ::open(url.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
                if (fd >= 0) ::close(fd);
                out = marker + entry("log started over: " + oldName + " could not be replaced") + out;
            }
        }
        if (!present) out = marker + out;

        if (present)
            appendTo(url, out);
        else
            writeFileAtomically(url, out, 0600);
    } catch (...) {
        // The line is lost; the next one tries again.
    }
}

bool KGAsyncInputDebugLogWriter::removeOldFormatOnce() {
    if (checkedOldFormat_) return false;
    checkedOldFormat_ = true;
    bool removed = false;
    for (const auto& file : {KGInputDebugLog::url(), KGInputDebugLog::oldURL()}) {
        if (!isThere(file) || firstLine(file).find(KGInputDebugLog::formatMarker) != std::string::npos)
            continue;
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        removed = true; // also when the removal failed
    }
    return removed;
}

std::string KGAsyncInputDebugLogWriter::firstLine(const std::filesystem::path& file) {
    // Not waiting on a FIFO in the log's place: it has no first line, and goes as an old log does.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return {};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return {};
    }
    char bytes[kFirstLineBytes];
    ssize_t n;
    do {
        n = ::read(fd, bytes, sizeof bytes);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    const std::string text = validUtf8(std::string_view(bytes, n > 0 ? static_cast<size_t>(n) : 0));
    const size_t start = text.find_first_not_of('\n');
    if (start == std::string::npos) return {};
    return text.substr(start, text.find('\n', start) - start);
}

} // namespace lumivane
