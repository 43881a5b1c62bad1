#include "platform/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivane {

namespace {
bool fail(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
    return false;
}

void syncDirectory(const std::filesystem::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
} // namespace

bool writeFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes, mode_t mode,
                         std::string* error) {
    const auto dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string templ = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    // mkstemp creates the file 0600 with O_EXCL, so no other user can ever read a partial secret.
    int fd = ::mkostemp(templ.data(), O_CLOEXEC);
    if (fd < 0) return fail(error, "cannot create a temporary file in " + dir.string());
    const std::filesystem::path temporary = templ;
    auto abandon = [&](const std::string& what) {
        int saved = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        errno = saved;
        return fail(error, what);
    };
    if (mode != 0600 && ::fchmod(fd, mode) != 0)
        return abandon("cannot set the mode of " + temporary.string());
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return abandon("cannot write " + temporary.string());
        written += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) return abandon("cannot sync " + temporary.string());
    if (::close(fd) != 0) {
        ::unlink(temporary.c_str());
        return fail(error, "cannot close " + temporary.string());
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        return fail(error, "cannot replace " + path.string());
    }
    syncDirectory(dir);
    return true;
}

bool writeFileAtomically(const std::filesystem::path& path, const std::string& text, mode_t mode,
                         std::string* error) {
    return writeFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                               mode, error);
}

namespace {
// A regular file open for reading with its size; -1 when absent, or refused with `error` set.
int openRegularFile(const std::filesystem::path& path, bool followLinks, off_t& size, std::string* error) {
    // Without O_NONBLOCK a FIFO in the file's place would hold the open until a writer came.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        if (errno != ENOENT) fail(error, "cannot open " + path.string());
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error) *error = path.string() + " is not a regular file";
        return -1;
    }
    size = st.st_size;
    return fd;
}

// Appends what `fd` holds from its position on, at most `maxBytes` in all; false on a read error
// (`error` set) or with `tooLarge` when there was more.
bool readAtMost(int fd, const std::filesystem::path& path, size_t maxBytes, std::vector<uint8_t>& bytes,
                bool& tooLarge, std::string* error) {
    uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(error, "cannot read " + path.string());
        if (n == 0) return true;
        // The file may have grown since it was measured.
        if (bytes.size() + static_cast<size_t>(n) > maxBytes) {
            bytes.insert(bytes.end(), buffer, buffer + (maxBytes - bytes.size()));
            tooLarge = true;
            return false;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

std::optional<std::vector<uint8_t>> readRegularFile(const std::filesystem::path& path, size_t maxBytes,
                                                    bool* tooLarge, std::string* error, bool followLinks) {
    if (error) error->clear();
    if (tooLarge) *tooLarge = false;
    const auto refuseLarge = [&] {
        if (tooLarge) *tooLarge = true;
        if (error) *error = path.string() + " is larger than " + std::to_string(maxBytes) + " bytes";
        return std::nullopt;
    };
    off_t size = 0;
    const int fd = openRegularFile(path, followLinks, size, error);
    if (fd < 0) return std::nullopt;
    if (static_cast<uint64_t>(size) > maxBytes) {
        ::close(fd);
        return refuseLarge();
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(size));
    bool larger = false;
    const bool read = readAtMost(fd, path, maxBytes, bytes, larger, error);
    ::close(fd);
    if (larger) return refuseLarge();
    if (!read) return std::nullopt;
    return bytes;
}
} // namespace

std::optional<std::vector<uint8_t>> readWholeFile(const std::filesystem::path& path, std::string* error) {
    return readRegularFile(path, SIZE_MAX, nullptr, error, false);
}

std::optional<std::vector<uint8_t>> readWholeFile(const std::filesystem::path& path, size_t maxBytes,
                                                  bool* tooLarge, std::string* error) {
    return readRegularFile(path, maxBytes, tooLarge, error, false);
}

std::optional<std::vector<uint8_t>> readWholeFileThroughLinks(const std::filesystem::path& path,
                                                              size_t maxBytes, bool* tooLarge,
                                                              std::string* error) {
    return readRegularFile(path, maxBytes, tooLarge, error, true);
}

std::optional<std::vector<uint8_t>> readFileTail(const std::filesystem::path& path, size_t maxBytes,
                                                 std::string* error) {
    if (error) error->clear();
    off_t size = 0;
    const int fd = openRegularFile(path, false, size, error);
    if (fd < 0) return std::nullopt;
    if (static_cast<uint64_t>(size) > maxBytes) {
        if (::lseek(fd, size - static_cast<off_t>(maxBytes), SEEK_SET) < 0) {
            fail(error, "cannot read " + path.string());
            ::close(fd);
            return std::nullopt;
        }
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(std::min(static_cast<size_t>(size), maxBytes));
    bool larger = false; // grown since it was measured: what it held then is enough
    const bool read = readAtMost(fd, path, maxBytes, bytes, larger, error);
    ::close(fd);
    if (!read && !larger) return std::nullopt;
    if (error) error->clear();
    return bytes;
}

bool ensureDirectory(const std::filesystem::path& dir, mode_t mode, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        if (error) *error = "cannot create " + dir.string() + ": " + ec.message();
        return false;
    }
    if (::chmod(dir.c_str(), mode) != 0) return fail(error, "cannot set the mode of " + dir.string());
    return true;
}

} // namespace lumivane
