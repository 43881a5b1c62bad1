#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace lumivane {

// The MIT-MAGIC-COOKIE-1 that admits a client to one of our own X servers. Wiped when dropped.
class XCookie {
public:
    static constexpr const char* kProtocol = "MIT-MAGIC-COOKIE-1";
    static constexpr size_t kSize = 16;

    // From the kernel's random source; absent only when that source fails.
    static std::optional<XCookie> random();
    XCookie(const XCookie& other) = default;
    XCookie& operator=(const XCookie& other) = default;
    ~XCookie();

    const std::array<uint8_t, kSize>& bytes() const { return bytes_; }

private:
    XCookie() = default;
    std::array<uint8_t, kSize> bytes_{};
};

// A server's authority file: a private folder (mode 0700, under $XDG_RUNTIME_DIR when that is
// set and private, else in the program's private runtime folder, where the servers' records go)
// holding one file (mode 0600) with the cookie for any display. The folder and file go with the
// object.
// The folders that hold our servers' cookies are named this, then the pid of the process that
// made them, "-" and six random characters; they are made in xAuthorityFolderBase() (absent when
// there is no private folder to make them in). xAuthorityFolderBases() lists it first, then the
// temporary folder, where earlier versions made them and where what they left is looked for.
inline constexpr const char* kXAuthorityFolderPrefix = "lumivane-x-";
std::optional<std::string> xAuthorityFolderBase();
std::vector<std::string> xAuthorityFolderBases();

class XAuthorityFile {
public:
    // Absent when neither place can hold a private folder.
    static std::optional<XAuthorityFile> create(const XCookie& cookie);
    XAuthorityFile(XAuthorityFile&& other) noexcept;
    XAuthorityFile& operator=(XAuthorityFile&& other) noexcept;
    XAuthorityFile(const XAuthorityFile&) = delete;
    XAuthorityFile& operator=(const XAuthorityFile&) = delete;
    ~XAuthorityFile();

    const std::string& path() const { return path_; }
    const std::string& folder() const { return folder_; }

private:
    XAuthorityFile() = default;
    void remove();

    std::string folder_;
    std::string path_;
};

// The cookies of the X servers this process started, by display name (":N"), so that every
// connection to them (capture, input, display set-up) presents the right one. A display that is
// not listed is reached as usual ($XAUTHORITY or none).
void grantXDisplayAccess(const std::string& display, const XCookie& cookie);
void revokeXDisplayAccess(const std::string& display);

// xcb_connect with the cookie of our own server when `display` is one; empty: $DISPLAY. Never
// null; check xcb_connection_has_error.
xcb_connection_t* connectXDisplay(const std::string& display, int* screen = nullptr);

} // namespace lumivane
