#include "testing/SilentSoundServer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace lumivane::testkit {

SilentSoundServer::SilentSoundServer() {
    const std::string path = (dir_.path() / "native").string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 16) != 0) {
        failure_ = std::string("no silent socket: ") + std::strerror(errno);
        return;
    }
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (const char* previous = std::getenv("PULSE_SERVER")) {
        hadServer_ = true;
        previousServer_ = previous;
    }
    ::setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);
    thread_ = std::thread([this] { serve(); });
}

SilentSoundServer::~SilentSoundServer() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(stopFd_, &one, sizeof one);
        thread_.join();
    }
    if (hadServer_)
        ::setenv("PULSE_SERVER", previousServer_.c_str(), 1);
    else if (listenFd_ >= 0 && failure_.empty())
        ::unsetenv("PULSE_SERVER");
    if (listenFd_ >= 0) ::close(listenFd_);
    if (stopFd_ >= 0) ::close(stopFd_);
}

bool SilentSoundServer::listening(std::string* reason) const {
    if (reason) *reason = failure_;
    return failure_.empty();
}

void SilentSoundServer::serve() {
    std::vector<int> clients;
    for (;;) {
        std::vector<pollfd> fds{{stopFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
        for (int client : clients)
            fds.push_back({client, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) break;
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                clients.push_back(client);
                ++taken_;
            }
        }
        // What a client says is read and left unanswered; an end of file is a client that gave up.
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            char buffer[4096];
            if (::read(fds[i].fd, buffer, sizeof buffer) > 0) continue;
            ::close(fds[i].fd);
            clients.erase(std::find(clients.begin(), clients.end(), fds[i].fd));
            ++closed_;
        }
    }
    for (int client : clients)
        ::close(client);
}

} // namespace lumivane::testkit
