#pragma once
#include "link/KGMonitorReceiveBuffer.h"
#include "platform/Clock.h"
#include "platform/NetConnection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumivane {

class QELPairingStore;
class QELSecureLink;

// Delivers one packet, sealed, to a paired receiver this Mac is not connected to: dials it,
// resumes the stored pairing (never starts a new one), sends the packet and hangs up. The
// addresses of one receiver are tried in order until an attempt succeeds; each attempt has its
// own time-out (1 s, or 3 s for the last address). Nothing is reported to the caller.
class QELSecureOneShot final : public std::enable_shared_from_this<QELSecureOneShot> {
public:
    static constexpr uint16_t kPort = 54321;

    struct Options {
        // Defaults to the system clock; the attempts' time-outs follow it.
        Clock* clock = nullptr;
        // Told how each attempt ended; for diagnostics and tests.
        std::function<void(const std::string& host, bool sent)> attemptFinished;
    };

    // False when hosts is empty; true once an attempt on the first host has been started.
    static bool send(std::vector<uint8_t> packet, std::vector<std::string> hosts,
                     std::vector<uint8_t> expectedID, std::shared_ptr<QELPairingStore> store,
                     Options options);
    static bool send(std::vector<uint8_t> packet, std::vector<std::string> hosts,
                     std::vector<uint8_t> expectedID, std::shared_ptr<QELPairingStore> store) {
        return send(std::move(packet), std::move(hosts), std::move(expectedID), std::move(store), Options{});
    }

    ~QELSecureOneShot();
    QELSecureOneShot(const QELSecureOneShot&) = delete;
    QELSecureOneShot& operator=(const QELSecureOneShot&) = delete;

private:
    struct Private {};

public:
    using Completion = std::function<void(bool sent)>;
    QELSecureOneShot(Private, const std::string& host, std::vector<uint8_t> packet,
                     std::vector<uint8_t> expectedID, std::shared_ptr<QELPairingStore> store, double timeout,
                     Clock& clock, Completion completion);

private:
    void run();
    void receive();
    void stateChanged(const NetConnection::State& state);
    void received(std::optional<std::vector<uint8_t>> data, bool isComplete, bool failed);
    void secured();
    void finish(bool sent);

    std::shared_ptr<NetConnection> connection_;
    std::shared_ptr<QELSecureLink> link_;
    std::vector<uint8_t> packet_;
    std::vector<uint8_t> expectedID_;
    std::shared_ptr<SerialQueue> queue_;
    KGMonitorReceiveBuffer buffer_;
    bool finished_ = false;
    Completion completion_;
    double timeout_;
};

} // namespace lumivane
