#include "platform/linux/FileKeychain.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivane {

namespace {
constexpr uint8_t kMagic[4] = {'L', 'V', 'K', 'C'};
constexpr uint8_t kVersion = 1;
constexpr size_t kHeader = sizeof kMagic + 1 + 2 + 4;
constexpr size_t kMaxName = 255;

void report(const std::string& what) {
    std::fprintf(stderr, "Lumivane: keychain: %s\n", what.c_str());
}

bool plainNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

std::string encodeName(const std::string& name) {
    static const char* digits = "0123456789ABCDEF";
    if (name.empty()) return "%";
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (plainNameChar(c) && !(i == 0 && c == '.')) {
            out += c;
        } else {
            auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 0x0F];
        }
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> decodeName(const std::string& file) {
    if (file.empty() || file[0] == '.') return std::nullopt;
    std::string out;
    for (size_t i = 0; i < file.size(); ++i) {
        if (file[i] != '%') {
            if (!plainNameChar(file[i])) return std::nullopt;
            out += file[i];
            continue;
        }
        if (i + 2 >= file.size()) return std::nullopt;
        int hi = hexValue(file[i + 1]), lo = hexValue(file[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi << 4 | lo);
        i += 2;
    }
    if (out.empty() || out.find('\0') != std::string::npos) return std::nullopt;
    return out;
}

// A folder of ours: created 0700 when missing, and refused when something else (a link, a
// file) stands in its place.
bool ownFolder(const std::filesystem::path& dir, std::string& error) {
    if (!ensureDirectory(dir, 0700, &error)) return false;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = dir.string() + " is not a folder";
        return false;
    }
    return true;
}

// Serialises writers across processes; released when the descriptor closes.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& dir) {
        fd_ = ::open((dir / ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

bool readAll(int fd, uint8_t* out, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, out + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}
} // namespace

FileKeychain::FileKeychain(std::optional<std::filesystem::path> root) : root_(std::move(root)) {}

std::filesystem::path FileKeychain::root() const {
    return root_ ? *root_ : paths::keychainDir();
}

std::filesystem::path FileKeychain::serviceDir(const std::string& service) const {
    return root() / encodeName(service);
}

std::filesystem::path FileKeychain::itemPath(const std::string& service, const std::string& account) const {
    return serviceDir(service) / encodeName(account);
}

Keychain::Status FileKeychain::prepareServiceDir(const std::string& service) {
    std::string error;
    if (!ownFolder(root(), error) || !ownFolder(serviceDir(service), error)) {
        report(error);
        return errSecIO;
    }
    return errSecSuccess;
}

Keychain::Status FileKeychain::read(const std::filesystem::path& path, Item& item) {
    // Not waiting on a FIFO in an item's place: it is refused below as no item.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return errSecItemNotFound;
        report("cannot open " + path.string() + ": " + std::strerror(errno));
        return errSecIO;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(kHeader) ||
        st.st_size > static_cast<off_t>(kMaxItemFile)) {
        ::close(fd);
        report(path.string() + " is not an item");
        return errSecDecode;
    }
    SecretBytes bytes;
    bytes.resize(static_cast<size_t>(st.st_size));
    bool complete = readAll(fd, bytes.data(), bytes.size());
    ::close(fd);
    if (!complete) {
        report("cannot read " + path.string());
        return errSecIO;
    }
    const uint8_t* p = bytes.data();
    size_t labelLength = size_t(p[5]) << 8 | p[6];
    if (std::memcmp(p, kMagic, sizeof kMagic) != 0 || p[4] != kVersion ||
        kHeader + labelLength > bytes.size()) {
        report(path.string() + " is not an item");
        return errSecDecode;
    }
    const uint8_t* q = p + 7 + labelLength;
    size_t dataLength = size_t(q[0]) << 24 | size_t(q[1]) << 16 | size_t(q[2]) << 8 | q[3];
    if (kHeader + labelLength + dataLength != bytes.size()) {
        report(path.string() + " is not an item");
        return errSecDecode;
    }
    item.label.assign(reinterpret_cast<const char*>(p + 7), labelLength);
    item.data.assign(std::span(q + 4, dataLength));
    return errSecSuccess;
}

Keychain::Status FileKeychain::write(const std::filesystem::path& path, const std::string& label,
                                     std::span<const uint8_t> data) {
    if (label.size() > 0xFFFF || kHeader + label.size() + data.size() > kMaxItemFile) return errSecParam;
    SecretBytes bytes;
    bytes.resize(kHeader + label.size() + data.size());
    uint8_t* p = bytes.data();
    std::memcpy(p, kMagic, sizeof kMagic);
    p[4] = kVersion;
    p[5] = static_cast<uint8_t>(label.size() >> 8);
    p[6] = static_cast<uint8_t>(label.size());
    std::memcpy(p + 7, label.data(), label.size());
    uint8_t* q = p + 7 + label.size();
    q[0] = static_cast<uint8_t>(data.size() >> 24);
    q[1] = static_cast<uint8_t>(data.size() >> 16);
    q[2] = static_cast<uint8_t>(data.size() >> 8);
    q[3] = static_cast<uint8_t>(data.size());
    if (!data.empty()) std::memcpy(q + 4, data.data(), data.size());
    std::string error;
    if (!writeFileAtomically(path, bytes.span(), 0600, &error)) {
        report(error);
        return errSecIO;
    }
    return errSecSuccess;
}

Keychain::Status FileKeychain::copy(const std::string& service, const std::string& account,
                                    SecretBytes& data) {
    if (account.empty() || encodeName(account).size() > kMaxName) return errSecParam;
    Item item;
    Status status = read(itemPath(service, account), item);
    if (status == errSecSuccess) data = std::move(item.data);
    return status;
}

Keychain::Status FileKeychain::copyLabel(const std::string& service, const std::string& account,
                                         std::string& label) {
    if (account.empty() || encodeName(account).size() > kMaxName) return errSecParam;
    Item item;
    Status status = read(itemPath(service, account), item);
    if (status == errSecSuccess) label = item.label;
    return status;
}

Keychain::Status FileKeychain::add(const std::string& service, const std::string& account,
                                   const std::string& label, std::span<const uint8_t> data) {
    if (account.empty() || encodeName(account).size() > kMaxName) return errSecParam;
    std::lock_guard guard(mutex_);
    if (Status status = prepareServiceDir(service); status != errSecSuccess) return status;
    FolderLock lock(serviceDir(service));
    if (!lock.held()) return errSecIO;
    const auto path = itemPath(service, account);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) return errSecDuplicateItem;
    return write(path, label, data);
}

Keychain::Status FileKeychain::update(const std::string& service, const std::string& account,
                                      const std::string& label, std::span<const uint8_t> data) {
    if (account.empty() || encodeName(account).size() > kMaxName) return errSecParam;
    std::lock_guard guard(mutex_);
    struct stat st {};
    if (::lstat(serviceDir(service).c_str(), &st) != 0) return errSecItemNotFound;
    if (Status status = prepareServiceDir(service); status != errSecSuccess) return status;
    FolderLock lock(serviceDir(service));
    if (!lock.held()) return errSecIO;
    const auto path = itemPath(service, account);
    if (::lstat(path.c_str(), &st) != 0) return errSecItemNotFound;
    return write(path, label, data);
}

Keychain::Status FileKeychain::remove(const std::string& service, const std::string& account) {
    if (account.empty() || encodeName(account).size() > kMaxName) return errSecParam;
    std::lock_guard guard(mutex_);
    const auto dir = serviceDir(service);
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return errSecItemNotFound;
    FolderLock lock(dir);
    if (!lock.held()) return errSecIO;
    if (::unlink(itemPath(service, account).c_str()) != 0) {
        if (errno == ENOENT) return errSecItemNotFound;
        report("cannot delete " + itemPath(service, account).string() + ": " + std::strerror(errno));
        return errSecIO;
    }
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return errSecSuccess;
}

Keychain::Status FileKeychain::accounts(const std::string& service, std::vector<std::string>& out) {
    out.clear();
    const auto dir = serviceDir(service);
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return errSecItemNotFound;
    if (!S_ISDIR(st.st_mode)) {
        report(dir.string() + " is not a folder");
        return errSecIO;
    }
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        if (auto account = decodeName(it->path().filename().string())) out.push_back(std::move(*account));
    }
    if (ec) {
        report("cannot list " + dir.string() + ": " + ec.message());
        out.clear();
        return errSecIO;
    }
    std::sort(out.begin(), out.end());
    return out.empty() ? errSecItemNotFound : errSecSuccess;
}

} // namespace lumivane
