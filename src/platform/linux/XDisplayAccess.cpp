#include "platform/linux/XDisplayAccess.h"

#include "platform/Paths.h"

#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace lumivane {

namespace {

struct AccessTable {
    std::mutex mutex;
    std::map<std::string, XCookie> cookies;
};

AccessTable& accessTable() {
    static auto* table = new AccessTable; // never destroyed: connections may open during exit
    return *table;
}

// ":N.S" and ":N" name the same server.
std::string serverOf(const std::string& display) {
    const size_t colon = display.rfind(':');
    const size_t dot = display.find('.', colon == std::string::npos ? 0 : colon);
    return dot == std::string::npos ? display : display.substr(0, dot);
}

// A folder of our own where only we may look: a directory, ours, not writable by others.
bool privateBase(const std::string& dir) {
    struct stat st {};
    return !dir.empty() && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

std::optional<std::string> xAuthorityFolderBase() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && privateBase(runtime))
        return std::string(runtime);
    // Not straight in the shared temporary folder: in the program's own private one there.
    if (const auto own = paths::runtimeDir()) return own->string();
    return std::nullopt;
}

std::vector<std::string> xAuthorityFolderBases() {
    std::vector<std::string> bases;
    if (auto base = xAuthorityFolderBase()) bases.push_back(std::move(*base));
    // Where earlier versions made them without $XDG_RUNTIME_DIR.
    std::error_code ec;
    const auto temp = std::filesystem::temp_directory_path(ec);
    bases.push_back(ec ? std::string("/tmp") : temp.string());
    return bases;
}

namespace {

std::optional<std::string> makePrivateFolder() {
    const auto base = xAuthorityFolderBase();
    if (!base) return std::nullopt;
    // Named by this process, so a later start can tell a folder whose owner is gone.
    std::string pattern = *base + "/" + kXAuthorityFolderPrefix + std::to_string(::getpid()) + "-XXXXXX";
    if (::mkdtemp(pattern.data())) return pattern; // made with mode 0700
    return std::nullopt;
}

void putField(std::vector<uint8_t>& out, const void* data, size_t size) {
    out.push_back(static_cast<uint8_t>(size >> 8));
    out.push_back(static_cast<uint8_t>(size & 0xFF));
    const auto* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

} // namespace

std::optional<XCookie> XCookie::random() {
    XCookie cookie;
    size_t filled = 0;
    while (filled < kSize) {
        const ssize_t n = ::getrandom(cookie.bytes_.data() + filled, kSize - filled, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        filled += static_cast<size_t>(n);
    }
    return cookie;
}

XCookie::~XCookie() {
    ::explicit_bzero(bytes_.data(), bytes_.size());
}

std::optional<XAuthorityFile> XAuthorityFile::create(const XCookie& cookie) {
    auto folder = makePrivateFolder();
    if (!folder) return std::nullopt;
    XAuthorityFile file;
    file.folder_ = *folder;
    file.path_ = *folder + "/cookie";
    // One entry for any address and display number (the display number is chosen by the server
    // after it read the file); the server takes every cookie in its file.
    std::vector<uint8_t> entry;
    entry.push_back(0xFF); // FamilyWild
    entry.push_back(0xFF);
    putField(entry, "", 0);
    putField(entry, "", 0);
    putField(entry, XCookie::kProtocol, std::strlen(XCookie::kProtocol));
    putField(entry, cookie.bytes().data(), cookie.bytes().size());
    const int fd = ::open(file.path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool written = fd >= 0 && ::fchmod(fd, 0600) == 0 &&
                   ::write(fd, entry.data(), entry.size()) == static_cast<ssize_t>(entry.size());
    if (fd >= 0) written = ::close(fd) == 0 && written;
    ::explicit_bzero(entry.data(), entry.size());
    if (!written) return std::nullopt; // the destructor takes the folder away
    return file;
}

XAuthorityFile::XAuthorityFile(XAuthorityFile&& other) noexcept
    : folder_(std::move(other.folder_)), path_(std::move(other.path_)) {
    other.folder_.clear();
    other.path_.clear();
}

XAuthorityFile& XAuthorityFile::operator=(XAuthorityFile&& other) noexcept {
    if (this != &other) {
        remove();
        folder_ = std::move(other.folder_);
        path_ = std::move(other.path_);
        other.folder_.clear();
        other.path_.clear();
    }
    return *this;
}

XAuthorityFile::~XAuthorityFile() {
    remove();
}

void XAuthorityFile::remove() {
    if (!path_.empty()) ::unlink(path_.c_str());
    if (!folder_.empty()) ::rmdir(folder_.c_str());
    path_.clear();
    folder_.clear();
}

void grantXDisplayAccess(const std::string& display, const XCookie& cookie) {
    auto& table = accessTable();
    std::lock_guard lock(table.mutex);
    table.cookies.insert_or_assign(serverOf(display), cookie);
}

void revokeXDisplayAccess(const std::string& display) {
    auto& table = accessTable();
    std::lock_guard lock(table.mutex);
    table.cookies.erase(serverOf(display));
}

xcb_connection_t* connectXDisplay(const std::string& display, int* screen) {
    if (display.empty()) return xcb_connect(nullptr, screen);
    std::optional<XCookie> cookie;
    {
        auto& table = accessTable();
        std::lock_guard lock(table.mutex);
        if (auto it = table.cookies.find(serverOf(display)); it != table.cookies.end()) cookie = it->second;
    }
    if (!cookie) return xcb_connect(display.c_str(), screen);
    std::array<char, 32> protocol{};
    std::memcpy(protocol.data(), XCookie::kProtocol, std::strlen(XCookie::kProtocol));
    std::array<uint8_t, XCookie::kSize> data = cookie->bytes();
    xcb_auth_info_t auth{};
    auth.namelen = static_cast<int>(std::strlen(XCookie::kProtocol));
    auth.name = protocol.data();
    auth.datalen = static_cast<int>(data.size());
    auth.data = reinterpret_cast<char*>(data.data());
    xcb_connection_t* c = xcb_connect_to_display_with_auth_info(display.c_str(), &auth, screen);
    ::explicit_bzero(data.data(), data.size());
    return c;
}

} // namespace lumivane
