#include "support/QELLogFile.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/UnifiedLog.h"
#include "support/LogTimestamp.h"
#include "support/QELLog.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivane {

QELLogFile::QELLogFile(std::filesystem::path directory)
    : url_(directory / "sender.log"), oldURL_(directory / "sender.old.log") {}

QELLogFile::~QELLogFile() {
    if (takesSystemLogLines_) UnifiedLog::setLineCopy({}); // lines written during exit go to syslog only
    queue_.sync([this] { closeHandle(); });
}

QELLogFile& QELLogFile::shared() {
    static QELLogFile instance(paths::logsDir());
    return instance;
}

void QELLogFile::copySystemLogLines() {
    QELLogFile& file = shared();
    file.takesSystemLogLines_ = true;
    UnifiedLog::setLineCopy(
        [&file](std::string_view message, TimePoint date) { file.append(std::string(message), date); });
}

std::string QELLogFile::formatLine(std::string_view message, TimePoint date) {
    return logtime::stamp(date) + " " + logSafeText(message) + "\n";
}

void QELLogFile::append(std::string message, TimePoint date) {
    queue_.async([this, message = std::move(message), date] { write(formatLine(message, date)); });
}

namespace {

// The log holds receiver names and addresses: private to the user, never through a link. A
// regular file only, as the stored files are read: a FIFO in its place would hold the open (and
// every later line, and the quit that waits for them) until a reader came.
int openRegularFile(const std::filesystem::path& path, int flags) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | flags, 0600);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool QELLogFile::openHandle() {
    ensureDirectory(url_.parent_path(), 0700);
    const int fd = openRegularFile(url_, 0);
    if (fd < 0) {
        struct stat info {};
        if (!saidNotRegular_ && ::lstat(url_.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            saidNotRegular_ = true; // once: this line, copied to the file, comes back here
            const std::string why =
                url_.string() + " is not a regular file: log lines go to the system log only";
            // The system log is not where a person looks for a missing file's reason.
            std::fprintf(stderr, "Lumivane: %s\n", logSafeText(why).c_str());
            QELLog::logger().log("[qel] " + why);
        }
        return false;
    }
    ::lseek(fd, 0, SEEK_END);
    handle_ = fd;
    return true;
}

void QELLogFile::closeHandle() {
    if (handle_ >= 0) ::close(handle_);
    handle_ = -1;
}

void QELLogFile::rotate() {
    closeHandle();
    std::error_code ignored;
    std::filesystem::remove(oldURL_, ignored);
    if (::rename(url_.c_str(), oldURL_.c_str()) == 0) {
        openHandle();
        return;
    }
    // The old file could not make room: start over rather than grow without bound.
    const int fd = openRegularFile(url_, O_TRUNC);
    if (fd >= 0) ::close(fd);
    if (!openHandle()) return;
    const std::string note =
        formatLine("[qel] (" + url_.filename().string() + " could not be replaced; the log started over)",
                   std::chrono::system_clock::now());
    [[maybe_unused]] auto written = ::write(handle_, note.data(), note.size());
}

void QELLogFile::write(const std::string& data) {
    if (handle_ < 0 && !openHandle()) return;
    const off_t position = ::lseek(handle_, 0, SEEK_CUR);
    const size_t offset = position > 0 ? static_cast<size_t>(position) : 0;
    if (data.size() > kSizeLimit) return;
    if (offset > 0 && offset + data.size() > kSizeLimit) {
        rotate();
        if (handle_ < 0) return;
    }
    const char* cursor = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(handle_, cursor, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        cursor += n;
        left -= static_cast<size_t>(n);
    }
}

void QELLogFile::collectLines(std::string_view text, TimePoint since, std::vector<std::string>& out) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.size() < logtime::kStampLength + 1) continue;
        const auto date = logtime::parseStamp(line.substr(0, logtime::kStampLength));
        if (!date || *date < since) continue;
        std::string kept(line.substr(11, 12));
        kept.append(line.substr(logtime::kStampLength));
        out.push_back(std::move(kept));
    }
}

std::vector<std::string> QELLogFile::lines(TimePoint since) {
    std::vector<std::string> result;
    queue_.sync([&] {
        for (const auto& file : {oldURL_, url_}) {
            // Each file this program writes stays within the limit: a longer one is someone else's,
            // and only its end is read, so that a huge one never fills memory. The one byte read
            // before the limit tells a line cut there, dropped up to its end, from a line that
            // begins exactly there (the byte is the line feed before it), which is whole.
            auto bytes = readFileTail(file, kSizeLimit + 1);
            if (!bytes) continue;
            std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
            if (text.size() > kSizeLimit) {
                const size_t end = text.find('\n');
                text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            }
            collectLines(text, since, result);
        }
    });
    return result;
}

} // namespace lumivane
