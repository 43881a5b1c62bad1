#pragma once
#include "link/KGMonitorReceiveBuffer.h"
#include "link/KGMonitorRecords.h"
#include "link/QELHeartbeat.h"
#include "link/QELPairingStore.h"
#include "link/QELSecureLink.h"
#include "platform/MainThread.h"
#include "platform/NetConnection.h"
#include "platform/SerialQueue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumivane::demo {

// The sender's side of one connection as far as the link layer goes: dial the receiver, secure
// the link (pairing with the code the receiver shows, or resuming a stored pairing), say hello,
// take the receiver's display profile, beat the heartbeat for a while, then stop with a
// teardown. Runs on the main thread; network callbacks hop to it.
class SenderLinkDemo : public std::enable_shared_from_this<SenderLinkDemo> {
public:
    struct Options {
        std::string host = "127.0.0.1";
        uint16_t port = 54321;
        double streamSeconds = 5.0;
        double heartbeatInterval = 2.0;
        // What a person types when the receiver asks for the code on its screen; absent cancels.
        std::function<std::optional<std::string>()> typeCode;
        std::function<void(const std::string&)> say = [](const std::string&) {};
    };

    struct Result {
        bool secured = false;
        bool paired = false; // false: resumed a stored pairing
        std::string receiverName;
        std::optional<KGMonitorDisplayProfile> profile;
        std::string error; // empty on success
    };

    static std::shared_ptr<SenderLinkDemo> make(Options options, std::shared_ptr<QELPairingStore> store);

    // Calls `done` on the main thread once, when the road has ended.
    void run(std::function<void(const Result&)> done);

private:
    SenderLinkDemo(Options options, std::shared_ptr<QELPairingStore> store);

    void connectionStateChanged(const NetConnection::State& state);
    void receiveNext();
    void received(std::vector<uint8_t> data, bool isComplete, const std::optional<NetError>& error);
    bool dispatch(KGMonitorPacketType type, std::span<const uint8_t> payload);
    void act(const QELSecureLink::Step& step);
    void secured(const QELSecureLink::Step& step);
    void profileArrived(const KGMonitorDisplayProfile& profile);
    void stop();
    void finish(std::string error);

    Options options_;
    std::shared_ptr<QELPairingStore> store_;
    std::shared_ptr<SerialQueue> queue_;
    std::shared_ptr<NetConnection> connection_;
    std::shared_ptr<QELSecureLink> link_;
    std::shared_ptr<QELHeartbeat> heartbeat_;
    KGMonitorReceiveBuffer buffer_;
    MainTimer connectWatchdog_;
    MainTimer streamTimer_;
    std::function<void(const Result&)> done_;
    Result result_;
    bool finished_ = false;
};

} // namespace lumivane::demo
