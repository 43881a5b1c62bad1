#include "NetTestSupport.h"

#include "platform/NetAddress.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace lumivane::nettest {

Listener::Listener(const std::string& host, uint16_t port, int backlog) {
    auto address = NetAddress::parse(host);
    if (!address) return;
    address->setPort(port);
    fd_ = ::socket(address->family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd_, address->sockaddrPtr(), address->length) != 0 || ::listen(fd_, backlog) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

Listener::~Listener() {
    if (fd_ >= 0) ::close(fd_);
}

int Listener::accept(std::chrono::milliseconds timeout) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) return -1;
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

std::vector<uint8_t> readExactly(int fd, size_t n, std::chrono::milliseconds timeout) {
    std::vector<uint8_t> out;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out.size() < n) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) != 1) break;
        uint8_t buffer[65536];
        const ssize_t got = ::recv(fd, buffer, std::min(sizeof buffer, n - out.size()), 0);
        if (got <= 0) break;
        out.insert(out.end(), buffer, buffer + got);
    }
    return out;
}

bool writeAll(int fd, const std::vector<uint8_t>& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool seesEndOfStream(int fd, std::chrono::milliseconds timeout) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) return false;
    uint8_t byte;
    return ::recv(fd, &byte, 1, 0) == 0;
}

std::vector<uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

void Recorder::install(NetConnection& connection, const std::shared_ptr<SerialQueue>& queue) {
    connection.setStateUpdateHandler([self = shared_from_this(), queue](const NetConnection::State& state) {
        self->note([&] {
            self->offQueue_ = self->offQueue_ || !queue->isCurrent();
            self->states_.push_back(state);
        });
    });
    connection.setViabilityUpdateHandler([self = shared_from_this(), queue](bool viable) {
        self->note([&] {
            self->offQueue_ = self->offQueue_ || !queue->isCurrent();
            self->viability_.push_back(viable);
        });
    });
}

void Recorder::note(const std::function<void()>& change) {
    {
        std::lock_guard lock(mutex_);
        change();
    }
    changed_.notify_all();
}

bool Recorder::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, condition);
}

bool Recorder::waitForState(NetConnection::State::Kind kind, std::chrono::milliseconds timeout) {
    return waitFor([&] { return !states_.empty() && states_.back().kind == kind; }, timeout);
}

std::vector<NetConnection::State> Recorder::states() {
    std::lock_guard lock(mutex_);
    return states_;
}

std::vector<bool> Recorder::viability() {
    std::lock_guard lock(mutex_);
    return viability_;
}

bool Recorder::everOffQueue() {
    std::lock_guard lock(mutex_);
    return offQueue_;
}

std::future<Received> receiveOnce(NetConnection& connection, size_t minimum, size_t maximum) {
    auto promise = std::make_shared<std::promise<Received>>();
    auto future = promise->get_future();
    connection.receive(minimum, maximum,
                       [promise](std::optional<std::vector<uint8_t>> data, NetContentContext context,
                                 bool isComplete, std::optional<NetError> error) {
                           promise->set_value(Received{std::move(data), context, isComplete, error});
                       });
    return future;
}

std::future<std::optional<NetError>> sendTracked(NetConnection& connection, std::vector<uint8_t> content,
                                                 NetContentContext context) {
    auto promise = std::make_shared<std::promise<std::optional<NetError>>>();
    auto future = promise->get_future();
    connection.send(std::move(content), context, true,
                    NetSendCompletion::contentProcessed(
                        [promise](const std::optional<NetError>& error) { promise->set_value(error); }));
    return future;
}

} // namespace lumivane::nettest
