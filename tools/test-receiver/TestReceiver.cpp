#include "TestReceiver.h"

#include "ReceiverConnection.h"
#include "ReceiverIdentity.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sodium.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumivane::testreceiver {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kChunk = 256 * 1024;
// Reads per wake-up, so a fast sender cannot keep the loop from its timers and its stop.
constexpr int kReadsPerWake = 16;

std::string errnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

std::string peerAddress(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = "?";
    if (address.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    } else if (address.ss_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
    }
    return text;
}

// Closing a socket with unread bytes makes the kernel answer with a reset, and a sender that is
// still streaming would see "connection reset" instead of this receiver's close. So the receiver
// sends its FIN first and reads the sender's remaining bytes away until the sender closes too,
// for at most a second.
void finishGracefully(int fd) {
    ::shutdown(fd, SHUT_WR);
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    std::vector<uint8_t> sink(kChunk);
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return;
        pollfd waitFor{fd, POLLIN, 0};
        if (::poll(&waitFor, 1, int(left.count())) < 0 && errno != EINTR) return;
        const ssize_t got = ::recv(fd, sink.data(), sink.size(), 0);
        if (got == 0) return;
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
    }
}

int openListener(const std::string& address, uint16_t port, uint16_t& boundPort, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (int rc = getaddrinfo(address.c_str(), service.c_str(), &hints, &found); rc != 0) {
        error = "not a numeric address to listen on: " + address;
        return -1;
    }
    int fd = socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errnoText("socket");
        freeaddrinfo(found);
        return -1;
    }
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, found->ai_addr, found->ai_addrlen) != 0 || listen(fd, 4) != 0) {
        error = errnoText(("cannot listen on " + address + " port " + service).c_str());
        freeaddrinfo(found);
        close(fd);
        return -1;
    }
    freeaddrinfo(found);
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    boundPort = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                                  : reinterpret_cast<sockaddr_in&>(bound).sin_port);
    return fd;
}

} // namespace

TestReceiver::TestReceiver(TestReceiverOptions options, Hooks hooks)
    : options_(std::move(options)), hooks_(std::move(hooks)) {}

TestReceiver::~TestReceiver() {
    stop();
}

std::optional<uint16_t> TestReceiver::start(std::string* error) {
    std::string problem;
    auto fail = [&](std::string text) -> std::optional<uint16_t> {
        if (error) *error = text;
        return std::nullopt;
    };
    if (thread_.joinable()) return fail("already started");
    identity_ = std::make_unique<ReceiverIdentity>();
    if (!identity_->load(options_.keystoreService, options_.deviceName, options_.fixedCode, problem))
        return fail(problem);
    listener_ = openListener(options_.bindAddress, options_.port, port_, problem);
    if (listener_ < 0) return fail(problem);
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_ < 0) {
        close(listener_);
        listener_ = -1;
        return fail(errnoText("eventfd"));
    }
    if (hooks_.log) hooks_.log("listening on " + options_.bindAddress + " port " + std::to_string(port_));
    if (hooks_.listening) hooks_.listening(port_);
    thread_ = std::thread([this] { run(); });
    return port_;
}

void TestReceiver::stop() {
    if (thread_.joinable()) {
        uint64_t one = 1;
        [[maybe_unused]] auto written = write(wake_, &one, sizeof one);
        thread_.join();
    }
    if (listener_ >= 0) close(listener_);
    if (wake_ >= 0) close(wake_);
    listener_ = wake_ = -1;
}

std::string TestReceiver::identifierHex() const {
    return identity_ ? identity_->identifierHex() : std::string();
}

std::string TestReceiver::offeredCode() const {
    std::lock_guard lock(mutex_);
    return code_;
}

TestReceiverSummary TestReceiver::summary() const {
    std::lock_guard lock(mutex_);
    return summary_;
}

bool TestReceiver::waitFor(const std::function<bool(const TestReceiverSummary&)>& predicate,
                           std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return predicate(summary_); });
}

bool TestReceiver::waitForConnections(uint64_t count, std::chrono::milliseconds timeout) const {
    return waitFor([count](const TestReceiverSummary& s) { return s.connections >= count; }, timeout);
}

bool TestReceiver::waitForClosedConnections(uint64_t count, std::chrono::milliseconds timeout) const {
    return waitFor(
        [count](const TestReceiverSummary& s) { return s.connections >= count && s.connectionsOpen == 0; },
        timeout);
}

void TestReceiver::publish(const TestReceiverSummary& working, const std::string* code) {
    {
        std::lock_guard lock(mutex_);
        summary_ = working;
        if (code) {
            sodium_memzero(code_.data(), code_.size());
            code_ = *code;
        }
    }
    changed_.notify_all();
}

void TestReceiver::run() {
    TestReceiverSummary working;
    std::string code;
    bool codeChanged = false;
    auto log = [this](const std::string& line) {
        if (hooks_.log) hooks_.log(line);
    };
    ReceiverConnection::Hooks connectionHooks{
        log,
        [&](const std::string& shown, unsigned seconds) {
            code = shown;
            codeChanged = true;
            if (hooks_.showCode) hooks_.showCode(shown, seconds);
        },
        [&] {
            code.clear();
            codeChanged = true;
        },
    };

    std::unique_ptr<ReceiverConnection> connection;
    int fd = -1;

    auto closeConnection = [&](const std::string& why, bool graceful = false) {
        connection->closed(Clock::now());
        if (graceful) finishGracefully(fd);
        close(fd);
        fd = -1;
        connection.reset();
        --working.connectionsOpen;
        log("connection closed: " + why);
    };
    auto flush = [&]() -> bool {
        auto& out = connection->outbound();
        while (!out.empty()) {
            ssize_t sent = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
                if (errno == EINTR) continue;
                working.lastError = errnoText("send");
                return false;
            }
            out.erase(out.begin(), out.begin() + sent);
        }
        return true;
    };

    while (true) {
        auto now = Clock::now();
        if (qel_sec_gate_tick(identity_->gate(), ReceiverConnection::uptimeMs(now)) & QEL_SEC_EV_CODE_GONE) {
            code.clear();
            codeChanged = true;
            log("pairing: code expired");
        }
        if (connection) connection->tick(now);
        // What the outgoing bytes report (a code offered) is readable before a peer can act on them.
        publish(working, codeChanged ? &code : nullptr);
        codeChanged = false;
        if (connection && !flush()) closeConnection("send failed");
        if (connection) {
            auto closing = connection->closing();
            if (closing == ReceiverConnection::Closing::now)
                closeConnection("by this receiver", true);
            else if (closing == ReceiverConnection::Closing::afterFlush && connection->outbound().empty())
                closeConnection("by this receiver after its last packet", true);
        }
        publish(working, codeChanged ? &code : nullptr);
        codeChanged = false;

        pollfd fds[2] = {{wake_, POLLIN, 0}, {-1, 0, 0}};
        if (connection) {
            fds[1] = {fd, short(POLLIN | (connection->outbound().empty() ? 0 : POLLOUT)), 0};
        } else {
            fds[1] = {listener_, POLLIN, 0};
        }
        int timeoutMs = 100;
        if (connection) {
            if (auto due = connection->nextActionAt()) {
                auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*due - now).count();
                timeoutMs = int(std::clamp<int64_t>(wait, 0, timeoutMs));
            }
        }
        if (poll(fds, 2, timeoutMs) < 0 && errno != EINTR) {
            working.lastError = errnoText("poll");
            break;
        }
        if (fds[0].revents & POLLIN) break;
        now = Clock::now();

        if (!connection) {
            if (!(fds[1].revents & POLLIN)) continue;
            sockaddr_storage address{};
            socklen_t length = sizeof address;
            fd = accept4(listener_, reinterpret_cast<sockaddr*>(&address), &length,
                         SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) continue;
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            connection = std::make_unique<ReceiverConnection>(options_, *identity_, working, connectionHooks);
            ++working.connections;
            ++working.connectionsOpen;
            log("connection from " + peerAddress(address));
            connection->opened(now);
            continue;
        }

        if (fds[1].revents & POLLOUT && !flush()) {
            closeConnection("send failed");
            continue;
        }
        if (!(fds[1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        for (int i = 0; i < kReadsPerWake && connection; ++i) {
            const auto room = connection->receiveRoom(kChunk);
            ssize_t got = recv(fd, room.data(), std::min(room.size(), kChunk), 0);
            if (got > 0) {
                connection->received(size_t(got), Clock::now());
                if (connection->closing() == ReceiverConnection::Closing::now) break;
                continue;
            }
            if (got == 0) {
                closeConnection("by the sender");
            } else if (errno == EINTR) {
                continue;
            } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
                working.lastError = errnoText("recv");
                closeConnection(working.lastError);
            }
            break;
        }
    }
    if (connection) closeConnection("receiver stopped");
    publish(working, &code);
}

} // namespace lumivane::testreceiver
