#pragma once
#include "ReceiverIdentity.h"
#include "ResponderSession.h"
#include "StreamRecorder.h"
#include "TestReceiverOptions.h"
#include "TestReceiverSummary.h"
#include "link/KGMonitorReceiveBuffer.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumivane::testreceiver {

// The receiver's half of one connection, without the socket: bytes in, bytes out. Routes
// handshake packets to the responder, opens sealed records, hands plain packets to the
// stream recorder, answers the hello with the profile and plays the script.
class ReceiverConnection {
public:
    using Clock = std::chrono::steady_clock;

    struct Hooks {
        std::function<void(const std::string&)> log;
        std::function<void(const std::string& code, unsigned seconds)> showCode;
        std::function<void()> hideCode;
    };

    enum class Closing { no, afterFlush, now };

    ReceiverConnection(const TestReceiverOptions& options, ReceiverIdentity& identity,
                       TestReceiverSummary& summary, Hooks hooks);
    ~ReceiverConnection();
    ReceiverConnection(const ReceiverConnection&) = delete;
    ReceiverConnection& operator=(const ReceiverConnection&) = delete;

    void opened(Clock::time_point now);
    // Where the next read from the socket goes (at least `count` bytes, often more), so that
    // bytes land in the receive buffer without a copy; then received() with what was read.
    std::span<uint8_t> receiveRoom(size_t count) { return inbound_.appendRoom(count); }
    void received(size_t count, Clock::time_point now);
    // Runs the scripted actions that are due.
    void tick(Clock::time_point now);
    // The transport is gone (either side closed it).
    void closed(Clock::time_point now);

    std::vector<uint8_t>& outbound() { return outbound_; }
    Closing closing() const { return closing_; }
    // When the next scripted action is due, for the poll timeout.
    std::optional<Clock::time_point> nextActionAt() const;

    static uint64_t uptimeMs(Clock::time_point t);

private:
    void log(const std::string& line) const;
    void onHandshake(uint8_t type, std::span<const uint8_t> payload, Clock::time_point now);
    void flipKeyExchangeBit(size_t from);
    void onEvents(uint32_t events);
    void onSealed(std::span<uint8_t> body, Clock::time_point now);
    void onPlain(KGMonitorPacketType type, std::span<const uint8_t> payload, Clock::time_point now);
    void deliver(KGMonitorPacketType type, std::span<const uint8_t> payload, Clock::time_point now);
    void fail(const std::string& error, Closing how);
    void sendProfile(Clock::time_point now);
    void send(KGMonitorPacketType type, std::span<const uint8_t> payload);
    template <typename Record> void sendRecord(const Record& record);
    void runActions();

    const TestReceiverOptions& options_;
    ReceiverIdentity& identity_;
    TestReceiverSummary& summary_;
    Hooks hooks_;
    std::unique_ptr<ResponderSession> responder_;
    StreamRecorder recorder_;
    // Big enough to keep the storage of the largest packets tests send (cable test probes,
    // raw frames): a steady stream of them then costs no fresh pages.
    KGMonitorReceiveBuffer inbound_{16u << 20};
    std::vector<uint8_t> outbound_;
    Closing closing_ = Closing::no;
    bool pairedHere_ = false;
    bool profileSent_ = false;
    bool actionsDone_ = false;
    std::optional<Clock::time_point> actionsDueAt_;
};

} // namespace lumivane::testreceiver
