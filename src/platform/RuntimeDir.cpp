// The runtime folder of paths::runtimeDir(): where the single-instance socket and lock live.
#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace lumivane::paths {

namespace {

constexpr const char* kRuntimeFolder = "lumivane";
constexpr const char* kRecordFile = "runtime-folder";

std::string withErrno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

std::string octalMode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// A folder only this user can reach: a real folder (no link), owned by this user, no access for
// group or others. Otherwise the reason, with how to mend it.
std::optional<std::string> whyNotPrivate(const std::filesystem::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return withErrno("cannot inspect " + folder.string());
    if (!S_ISDIR(info.st_mode)) return folder.string() + " is not a folder; remove it and start again";
    if (info.st_uid != ::getuid())
        return folder.string() + " belongs to another user (uid " + std::to_string(info.st_uid) +
               "), not to you (uid " + std::to_string(::getuid()) +
               "); remove it as that user or as root, or set XDG_RUNTIME_DIR to a private folder of yours";
    if ((info.st_mode & 077) != 0)
        return folder.string() + " can be reached by group or others (mode " + octalMode(info.st_mode) +
               "); make it private with: chmod 700 '" + folder.string() + "'";
    return std::nullopt;
}

std::optional<std::filesystem::path> checked(const std::filesystem::path& folder, std::string* error) {
    if (auto why = whyNotPrivate(folder)) {
        if (error) *error = *why;
        return std::nullopt;
    }
    return folder;
}

std::optional<std::filesystem::path> underXdgRuntime(const std::filesystem::path& base, std::string* error) {
    const auto folder = base / kRuntimeFolder;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = withErrno("cannot make " + folder.string());
        return std::nullopt;
    }
    return checked(folder, error);
}

std::string trimmedLine(const std::vector<uint8_t>& bytes) {
    std::string text(bytes.begin(), bytes.end());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Without $XDG_RUNTIME_DIR: the folder the cache records, else a new one that it then records.
// A lock beside the record keeps two starts from making two folders.
std::optional<std::filesystem::path> recordedInCache(std::string* error) {
    const auto cache = cacheDir();
    if (!ensureDirectory(cache, 0700, error)) return std::nullopt;
    if (auto why = whyNotPrivate(cache)) {
        if (error) *error = *why;
        return std::nullopt;
    }
    const auto record = cache / kRecordFile;
    auto lockPath = record;
    lockPath += ".lock";
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) {
        if (error) *error = withErrno("cannot open " + lockPath.string());
        return std::nullopt;
    }
    while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); }
    } unlock{lock};

    std::string readError;
    if (auto bytes = readWholeFile(record, 4096, nullptr, &readError)) {
        const std::filesystem::path recorded = trimmedLine(*bytes);
        struct stat info {};
        if (recorded.is_absolute() && ::lstat(recorded.c_str(), &info) == 0) {
            // A recorded folder that is no longer ours (a cleaner removed it and someone else made
            // one under its name) is left alone: a new one replaces it below.
            if (!whyNotPrivate(recorded)) return recorded;
            std::fprintf(stderr, "Lumivane: not using %s: %s\n", recorded.c_str(),
                         whyNotPrivate(recorded)->c_str());
        }
    }

    std::error_code ec;
    auto temp = std::filesystem::temp_directory_path(ec);
    if (ec) temp = "/tmp";
    std::string pattern = (temp / ("lumivane-" + std::to_string(::getuid()) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) { // made with mode 0700
        if (error) *error = withErrno("cannot make a private folder in " + temp.string());
        return std::nullopt;
    }
    if (!writeFileAtomically(record, pattern + "\n", 0600, error)) {
        ::rmdir(pattern.c_str());
        return std::nullopt;
    }
    return checked(pattern, error);
}

} // namespace

std::optional<std::filesystem::path> runtimeDir(std::string* error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return underXdgRuntime(runtime, error);
    return recordedInCache(error);
}

} // namespace lumivane::paths
