#pragma once
#include "platform/NetConnection.h"
#include "platform/SerialQueue.h"

#include "testing/Eventually.h"
#include "testing/IpCommand.h"
#include "testing/MissingPart.h"
#include "testing/PrivateNetwork.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumivane::nettest {

constexpr uint16_t kPort = 54321;

// A plain listening socket in the test's own network namespace: the peer of a NetConnection.
class Listener {
public:
    // host is an IPv4 or IPv6 literal; backlog 0 with two queued dials makes further dials hang.
    explicit Listener(const std::string& host = "127.0.0.1", uint16_t port = kPort, int backlog = 16);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool ok() const { return fd_ >= 0; }
    // The next accepted socket, or -1 after the timeout. The caller closes it.
    int accept(std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    int fd_ = -1;
};

// Reads exactly n bytes (or fewer at the end of the stream or after the timeout).
std::vector<uint8_t> readExactly(int fd, size_t n,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
bool writeAll(int fd, const std::vector<uint8_t>& bytes);
// True when the peer has closed its side: recv returns 0 within the timeout.
bool seesEndOfStream(int fd, std::chrono::milliseconds timeout = std::chrono::seconds(5));

using testkit::ip;

std::vector<uint8_t> bytes(const std::string& text);

// Collects a connection's events as its queue delivers them, and waits for them.
// Held by shared pointers so that callbacks arriving late never touch a dead recorder.
class Recorder : public std::enable_shared_from_this<Recorder> {
public:
    void install(NetConnection& connection, const std::shared_ptr<SerialQueue>& queue);

    bool waitFor(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool waitForState(NetConnection::State::Kind kind,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));

    std::vector<NetConnection::State> states();
    std::vector<bool> viability();
    bool everOffQueue();
    void note(const std::function<void()>& change);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<NetConnection::State> states_;
    std::vector<bool> viability_;
    bool offQueue_ = false;
};

using testkit::eventually;

struct Received {
    std::optional<std::vector<uint8_t>> data;
    NetContentContext context = NetContentContext::defaultMessage;
    bool isComplete = false;
    std::optional<NetError> error;
};

// Issues one receive and returns a future of its completion.
std::future<Received> receiveOnce(NetConnection& connection, size_t minimum, size_t maximum);
// Sends and returns a future of the completion's error.
std::future<std::optional<NetError>>
sendTracked(NetConnection& connection, std::vector<uint8_t> content,
            NetContentContext context = NetContentContext::defaultMessage);

template <typename T>
bool arrives(std::future<T>& future, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return future.wait_for(timeout) == std::future_status::ready;
}

// Dials from the test's own network namespace and records every state the connection reports.
class ConnectionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testkit::hasPrivateNetwork()) SKIP_MISSING_PART() << "needs a private network namespace";
    }

    std::shared_ptr<NetConnection> dial(const std::string& host, NetParameters parameters = {}) {
        auto connection = NetConnection::make({host, kPort}, std::move(parameters));
        recorder->install(*connection, queue);
        connection->start(queue);
        return connection;
    }

    std::vector<NetConnection::State::Kind> kinds() {
        std::vector<NetConnection::State::Kind> out;
        for (const auto& state : recorder->states())
            out.push_back(state.kind);
        return out;
    }

    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("qv.test.connection");
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

} // namespace lumivane::nettest
