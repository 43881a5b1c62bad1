#include "shell/QELLockFileCheck.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivane::QELLockFileCheck {

namespace {

std::string kindOf(const struct stat& info) {
    switch (info.st_mode & S_IFMT) {
    case S_IFREG:
        return "a file of " + std::to_string(info.st_size) + " bytes";
    case S_IFLNK:
        return "a symbolic link";
    case S_IFIFO:
        return "a FIFO";
    case S_IFSOCK:
        return "a socket";
    case S_IFCHR:
    case S_IFBLK:
        return "a device";
    case S_IFDIR:
        return "a folder";
    default:
        return "something that is no file";
    }
}

} // namespace

Outcome clear(const std::filesystem::path& lock) {
    struct stat info {};
    if (::lstat(lock.c_str(), &info) != 0) return {}; // none yet: QLockFile makes it
    if (S_ISREG(info.st_mode) && static_cast<size_t>(info.st_size) <= kMaxLockBytes) return {};
    const std::string what = kindOf(info) + ", not a lock file";
    // unlink takes a link itself; a folder goes only when empty, as the person may keep something in it.
    const int removed = S_ISDIR(info.st_mode) ? ::rmdir(lock.c_str()) : ::unlink(lock.c_str());
    if (removed != 0 && errno != ENOENT)
        return {{},
                lock.string() + " is " + what + ", and could not be removed (" + std::strerror(errno) +
                    "); remove it and start again"};
    return {"removed " + lock.string() + ": it was " + what, {}};
}

} // namespace lumivane::QELLockFileCheck
