#pragma once
#include <cstring>
#include <filesystem>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumivane::testkit {

// A user that is not this one, for peer-credential tests; only root can act as it.
inline constexpr uid_t kOtherUser = 65534;

inline bool canActAsAnotherUser() {
    return ::geteuid() == 0;
}

// In a forked child: becomes kOtherUser but keeps the right to pass file permissions, so it can
// reach the private folder as a stranger would whose folder permissions failed. Only
// async-signal-safe calls: the parent has threads.
inline bool becomeOtherUserKeepingFileAccess() {
    if (::prctl(PR_SET_KEEPCAPS, 1) != 0) return false;
    if (::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0) return false;
    if (::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0) return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    const unsigned bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    data[0].permitted = bits;
    data[0].effective = bits;
    return ::syscall(SYS_capset, &header, data) == 0;
}

inline bool fillAddress(sockaddr_un& address, const std::filesystem::path& path) {
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// A child process that, as another user, listens at `path` (accepting and holding connections)
// until it is killed. Returns its pid once the socket exists, or -1.
inline pid_t listenAsOtherUser(const std::filesystem::path& path) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        sockaddr_un address{};
        if (!becomeOtherUserKeepingFileAccess() || !fillAddress(address, path)) ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 8) != 0)
            ::_exit(3);
        (void)::write(ready[1], "r", 1);
        for (;;) {
            const int peer = ::accept(fd, nullptr, nullptr);
            (void)peer; // held open, never answered
        }
    }
    ::close(ready[1]);
    char byte = 0;
    const bool ok = child > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!ok && child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return -1;
    }
    return child;
}

// A child process that, as another user, connects to `path`, sends `request` and reports whether
// an "ok" came back (exit status 0) or not (1); 2 and up when it could not try.
inline pid_t sendAsOtherUser(const std::filesystem::path& path, const char* request) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    sockaddr_un address{};
    if (!becomeOtherUserKeepingFileAccess() || !fillAddress(address, path)) ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
    (void)::write(fd, request, std::strlen(request));
    char answer[8]{};
    const ssize_t n = ::read(fd, answer, sizeof answer - 1);
    ::_exit(n >= 2 && answer[0] == 'o' && answer[1] == 'k' ? 0 : 1);
}

} // namespace lumivane::testkit
