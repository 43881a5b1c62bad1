#pragma once
#include "TestReceiverOptions.h"
#include "TestReceiverSummary.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace lumivane::testreceiver {

class ReceiverIdentity;

// The project's own receiver: listens on one TCP port, serves one connection at a time on its
// own thread with plain non-blocking sockets and poll, and keeps a summary that any thread may
// read. Test infrastructure only; it never ships in the sender.
class TestReceiver {
public:
    struct Hooks {
        // One line per notable event, called on the receiver's thread.
        std::function<void(const std::string&)> log;
        // A pairing code is shown (the receiver's screen), called on the receiver's thread.
        std::function<void(const std::string& code, unsigned seconds)> showCode;
        // The port is bound and about to be served, called on the starting thread. Advertising
        // the receiver over DNS-SD ("_kestrelgate._tcp.") belongs here once discovery exists.
        std::function<void(uint16_t port)> listening;
    };

    explicit TestReceiver(TestReceiverOptions options, Hooks hooks = {});
    ~TestReceiver();
    TestReceiver(const TestReceiver&) = delete;
    TestReceiver& operator=(const TestReceiver&) = delete;

    // Loads the identity, binds and starts serving: the bound port, or no value with `error` set.
    std::optional<uint16_t> start(std::string* error = nullptr);
    // Closes any connection and the listener and joins the thread. Safe to call twice.
    void stop();

    uint16_t port() const { return port_; }
    // The identifier senders see in the secure reply, as 32 hex digits.
    std::string identifierHex() const;
    // The pairing code currently offered, empty when none.
    std::string offeredCode() const;
    TestReceiverSummary summary() const;

    // Waits until `predicate` holds for the summary or the time runs out; whether it held.
    bool waitFor(const std::function<bool(const TestReceiverSummary&)>& predicate,
                 std::chrono::milliseconds timeout) const;
    bool waitForConnections(uint64_t count, std::chrono::milliseconds timeout) const;
    // Waits until at least `count` connections came and all of them are gone.
    bool waitForClosedConnections(uint64_t count, std::chrono::milliseconds timeout) const;

private:
    void run();
    void publish(const TestReceiverSummary& working, const std::string* code);

    TestReceiverOptions options_;
    Hooks hooks_;
    std::unique_ptr<ReceiverIdentity> identity_;
    int listener_ = -1;
    int wake_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    TestReceiverSummary summary_;
    std::string code_;
};

} // namespace lumivane::testreceiver
