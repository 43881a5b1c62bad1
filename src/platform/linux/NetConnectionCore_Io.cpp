// The I/O thread of a connection: resolve, dial, then move bytes both ways until the end.
#include "platform/linux/NetConnectionCore.h"
#include "platform/linux/RouteWatcher.h"
#include "platform/linux/SocketSetup.h"

#include <linux/sockios.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

namespace lumivane {

namespace {

// Errors that a change of the network may cure: the connection waits instead of failing.
bool curableByNetworkChange(int code) {
    return code == ENETUNREACH || code == EHOSTUNREACH || code == ENETDOWN || code == EADDRNOTAVAIL ||
           code == ENODEV;
}

constexpr size_t kReadChunk = 1 << 20;
constexpr int kMaxIovecs = 64;
// Netlink tends to arrive in bursts (link, then each address); let a burst settle before redialling.
constexpr int kRedialSettleMillis = 100;
// How long a connection whose stream ended with a final message waits for the peer to take it
// before it closes anyway, and how often it looks whether the peer has acknowledged it all.
constexpr std::chrono::seconds kFinalMessageLinger{1};
constexpr std::chrono::milliseconds kAcknowledgementLook{5};

} // namespace

bool NetConnectionCore::cancelRequested() const {
    std::lock_guard lock(mutex_);
    return cancelRequested_;
}

// Callers look at what they were woken for after this, so a wake that lands in between is seen.
void NetConnectionCore::drainWake() {
    {
        std::lock_guard lock(mutex_);
        wakePending_ = false;
    }
    uint64_t count;
    while (::read(wakeFd_, &count, sizeof count) > 0) {
    }
}

std::string NetConnectionCore::deviceFor(const NetAddress& remote) const {
    if (parameters_.requiredInterfaceName) return *parameters_.requiredInterfaceName;
    // An IPv6 zone is carried by the scope id; an IPv4 one can only be honoured by the device.
    if (remote.family() == AF_INET && remote.hasZone()) return remote.zone;
    return {};
}

void NetConnectionCore::ioMain() {
    {
        RouteWatcher routes;
        if (establish(routes)) runReady(routes);
    }
    if (fd_ >= 0) {
        if (writeShut_ && !peerClosed_ && cancelRequested()) drainUntilPeerHangsUp();
        ::close(fd_);
    }
    fd_ = -1;
    std::lock_guard lock(mutex_);
    if (cancelRequested_) postCancelledLocked();
    ioRunning_ = false;
    finalMessageDone_.notify_all();
    // Let the last reference go on the owner's queue, so this detached thread never tears down
    // the queue or the owner's closures itself.
    postLocked([self = shared_from_this()] {});
}

// Closing a socket with unread input, or input arriving after the close, resets the connection
// and drops what of our final message has not left yet. So the peer's input is read and dropped
// until the peer hangs up too or has acknowledged our message and its end, for a bounded time.
void NetConnectionCore::drainUntilPeerHangsUp() {
    const auto deadline = std::chrono::steady_clock::now() + kFinalMessageLinger;
    std::vector<uint8_t> sink(64 * 1024);
    for (;;) {
        int unacknowledged = 0;
        if (::ioctl(fd_, SIOCOUTQ, &unacknowledged) != 0 || unacknowledged == 0) return;
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        // Acknowledgements wake no poll: look again after a short while.
        pollfd readable{fd_, POLLIN, 0};
        const auto wait = std::min<std::chrono::milliseconds>(left, kAcknowledgementLook);
        if (::poll(&readable, 1, static_cast<int>(wait.count())) < 0 && errno != EINTR) return;
        const ssize_t n = ::recv(fd_, sink.data(), sink.size(), MSG_DONTWAIT);
        if (n == 0) return;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
    }
}

void NetConnectionCore::failFromIo(NetError error) {
    std::lock_guard lock(mutex_);
    if (cancelRequested_) return; // the cancellation reports instead
    failure_ = error;
    completeEverythingLocked(error);
    postStateLocked(State::failed(error));
}

std::optional<std::vector<NetAddress>> NetConnectionCore::resolve(NetError& error) {
    if (auto literal = NetAddress::parse(endpoint_.host); literal && literal->zoneResolved()) {
        literal->setPort(endpoint_.port);
        return std::vector<NetAddress>{*literal};
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    const int result =
        endpoint_.host.empty() ? EAI_NONAME : ::getaddrinfo(endpoint_.host.c_str(), nullptr, &hints, &list);
    if (result != 0) {
        error = result == EAI_SYSTEM ? NetError::posix(errno) : NetError::dns(result);
        return std::nullopt;
    }
    std::vector<NetAddress> addresses;
    for (addrinfo* entry = list; entry; entry = entry->ai_next) {
        if (auto address = NetAddress::fromSockaddr(entry->ai_addr, entry->ai_addrlen)) {
            address->setPort(endpoint_.port);
            addresses.push_back(*address);
        }
    }
    ::freeaddrinfo(list);
    if (addresses.empty()) {
        error = NetError::dns(EAI_NONAME);
        return std::nullopt;
    }
    return addresses;
}

bool NetConnectionCore::establish(RouteWatcher& routes) {
    for (;;) {
        if (cancelRequested()) return false;
        NetError error = NetError::dns(EAI_NONAME);
        auto candidates = resolve(error);
        if (!candidates) {
            failFromIo(error);
            return false;
        }
        bool curable = true;
        for (const auto& remote : *candidates) {
            switch (tryConnect(remote, routes, error)) {
            case Attempt::ready:
                return true;
            case Attempt::cancelled:
                return false;
            case Attempt::failed:
                curable = false;
                break;
            case Attempt::retry:
                break;
            }
        }
        if (!curable) {
            failFromIo(error);
            return false;
        }
        {
            std::lock_guard lock(mutex_);
            if (cancelRequested_) return false;
            postStateLocked(State::waiting(error));
        }
        if (!waitForNetworkChange(routes)) return false;
        std::lock_guard lock(mutex_);
        if (cancelRequested_) return false;
        postStateLocked(State::preparing());
    }
}

bool NetConnectionCore::waitForNetworkChange(RouteWatcher& routes) {
    for (;;) {
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {routes.fd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
        if (fds[0].revents) drainWake();
        if (cancelRequested()) return false;
        if ((fds[1].revents & POLLIN) && routes.drain()) {
            pollfd settle{wakeFd_, POLLIN, 0};
            ::poll(&settle, 1, kRedialSettleMillis);
            routes.drain();
            return !cancelRequested();
        }
    }
}

NetConnectionCore::Attempt NetConnectionCore::tryConnect(const NetAddress& remote, RouteWatcher& routes,
                                                         NetError& error) {
    const std::string device = deviceFor(remote);
    if (parameters_.requiredInterfaceType == NetInterfaceType::wiredEthernet) {
        std::string interface = device;
        if (interface.empty()) {
            auto source = socketsetup::routeSource(remote, parameters_, device);
            if (source) interface = socketsetup::interfaceCarrying(*source);
        }
        if (!socketsetup::isWiredEthernet(interface)) {
            error = NetError::posix(ENETUNREACH);
            return Attempt::retry;
        }
    }
    int fd = ::socket(remote.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        error = NetError::posix(errno);
        return Attempt::failed;
    }
    auto giveUp = [&](NetError e) {
        ::close(fd);
        error = e;
        return curableByNetworkChange(e.code) && e.domain == NetError::Domain::posix ? Attempt::retry
                                                                                     : Attempt::failed;
    };
    if (auto e = socketsetup::applyParameters(fd, remote.family(), parameters_, device)) return giveUp(*e);
    if (parameters_.requiredLocalEndpointHost) {
        if (auto e =
                socketsetup::bindLocalEndpoint(fd, remote.family(), *parameters_.requiredLocalEndpointHost))
            return giveUp(*e);
    }
    if (::connect(fd, remote.sockaddrPtr(), remote.length) != 0 && errno != EINPROGRESS)
        return giveUp(NetError::posix(errno));
    for (;;) {
        pollfd fds[3] = {{fd, POLLOUT, 0}, {wakeFd_, POLLIN, 0}, {routes.fd(), POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0 && errno != EINTR) return giveUp(NetError::posix(errno));
        if (fds[1].revents) drainWake();
        if (fds[2].revents & POLLIN) routes.drain();
        if (cancelRequested()) {
            ::close(fd);
            return Attempt::cancelled;
        }
        if (fds[0].revents) break;
    }
    int soError = 0;
    socklen_t length = sizeof soError;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length) != 0) soError = errno;
    if (soError != 0) return giveUp(NetError::posix(soError));

    sockaddr_storage local{};
    socklen_t localLength = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0)
        local_ = NetAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&local), localLength);
    fd_ = fd;
    device_ = device;
    viable_ = true;
    std::lock_guard lock(mutex_);
    if (cancelRequested_) return Attempt::cancelled; // ioMain closes fd_
    postStateLocked(State::ready());
    return Attempt::ready;
}

void NetConnectionCore::runReady(RouteWatcher& routes) {
    for (;;) {
        bool wantRead;
        {
            std::lock_guard lock(mutex_);
            if (cancelRequested_) return;
            wakePending_ = false;
            for (auto& pending : sends_)
                inflight_.push_back(std::move(pending));
            sends_.clear();
            if (!reading_ && !receives_.empty()) {
                reading_ = std::move(receives_.front());
                receives_.pop_front();
            }
            wantRead = reading_.has_value();
        }
        bool writeBlocked = false;
        bool readBlocked = false;
        if (!writeSome(writeBlocked)) return;
        if (wantRead && !readSome(readBlocked)) return;

        bool moreWork;
        {
            std::lock_guard lock(mutex_);
            moreWork = (reading_ && !readBlocked) || (!receives_.empty() && !reading_) || !sends_.empty();
        }
        if (moreWork) continue;

        short socketEvents = 0;
        if (readBlocked) socketEvents |= POLLIN;
        if (writeBlocked) socketEvents |= POLLOUT;
        // After a hang-up the socket reports it forever; only listen when there is work for it.
        const int socketFd = (hangUp_ && socketEvents == 0) ? -1 : fd_;
        pollfd fds[3] = {{socketFd, socketEvents, 0}, {wakeFd_, POLLIN, 0}, {routes.fd(), POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0 && errno != EINTR) return failFromIo(NetError::posix(errno));
        if (fds[1].revents) drainWake();
        if ((fds[2].revents & POLLIN) && routes.drain()) checkViability();
        if (fds[0].revents & POLLERR) {
            int soError = 0;
            socklen_t length = sizeof soError;
            ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soError, &length);
            if (soError != 0) return failFromIo(NetError::posix(soError));
        }
        if (fds[0].revents & (POLLHUP | POLLERR)) hangUp_ = true;
    }
}

// Writes what the socket takes now. False when the connection failed.
bool NetConnectionCore::writeSome(bool& blocked) {
    while (!inflight_.empty() && !writeShut_) {
        iovec iov[kMaxIovecs];
        int count = 0;
        for (auto it = inflight_.begin(); it != inflight_.end() && count < kMaxIovecs; ++it) {
            if (it->offset < it->content.size())
                iov[count++] = {it->content.data() + it->offset, it->content.size() - it->offset};
            if (it->closesStream()) break;
        }
        size_t written = 0;
        if (count > 0) {
            msghdr message{};
            message.msg_iov = iov;
            message.msg_iovlen = static_cast<size_t>(count);
            const ssize_t n = ::sendmsg(fd_, &message, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    blocked = true;
                    return true;
                }
                failFromIo(NetError::posix(errno));
                return false;
            }
            written = static_cast<size_t>(n);
        }
        std::deque<PendingSend> sent; // freed after the lock: releasing big buffers is not free
        {
            std::lock_guard lock(mutex_);
            while (!inflight_.empty()) {
                auto& front = inflight_.front();
                const size_t take = std::min(written, front.content.size() - front.offset);
                front.offset += take;
                written -= take;
                if (front.offset < front.content.size()) break;
                if (front.closesStream()) {
                    ::shutdown(fd_, SHUT_WR);
                    writeShut_ = true;
                    finalWritten_ = true;
                    finalMessageDone_.notify_all();
                }
                if (!cancelRequested_) postSendCompletionLocked(front.completion, std::nullopt);
                sent.push_back(std::move(front));
                inflight_.pop_front();
                if (writeShut_) break;
            }
        }
        for (auto& done : sent)
            if (done.completion.reclaim()) done.completion.reclaim()(std::move(done.content));
    }
    return true;
}

// Fills the current receive from the socket. False when the connection failed.
bool NetConnectionCore::readSome(bool& blocked) {
    while (reading_) {
        auto& receive = *reading_;
        if (peerClosed_) {
            std::lock_guard lock(mutex_);
            std::optional<std::vector<uint8_t>> data;
            if (!receive.data.empty()) data = std::move(receive.data);
            postReceiveLocked(std::move(receive), std::move(data), NetContentContext::finalMessage, true,
                              std::nullopt);
            reading_.reset();
            return true;
        }
        const size_t have = receive.data.size();
        const size_t chunk = std::min(receive.maximum - have, kReadChunk);
        receive.data.resize(have + chunk);
        const ssize_t n = ::recv(fd_, receive.data.data() + have, chunk, 0);
        receive.data.resize(have + static_cast<size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                blocked = true;
                return true;
            }
            failFromIo(NetError::posix(errno));
            return false;
        }
        if (n == 0) {
            peerClosed_ = true;
            continue;
        }
        if (receive.data.size() >= receive.minimum) {
            std::lock_guard lock(mutex_);
            auto data = std::move(receive.data);
            postReceiveLocked(std::move(receive), std::move(data), NetContentContext::defaultMessage, false,
                              std::nullopt);
            reading_.reset();
            return true;
        }
    }
    return true;
}

void NetConnectionCore::checkViability() {
    if (!local_) return;
    const bool viable = socketsetup::addressUsable(*local_, device_);
    if (viable == viable_) return;
    viable_ = viable;
    std::lock_guard lock(mutex_);
    if (!cancelRequested_) postViabilityLocked(viable);
}

} // namespace lumivane
