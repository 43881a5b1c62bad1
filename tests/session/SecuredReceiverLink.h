// The sender's end of a secured connection to the project's test receiver on loopback, for tests
// that need a real link: dials, pairs with the code the receiver shows, says hello (so the
// receiver answers with its profile and runs its script) and hands every opened record to a
// callback on the connection's queue.
#pragma once
#include "TestReceiver.h"
#include "link/QELPairingStore.h"
#include "link/QELSecureLink.h"
#include "platform/NetConnection.h"
#include "platform/SerialQueue.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace lumivane::sessiontest {

class SecuredReceiverLink {
public:
    using OnRecord = std::function<void(KGMonitorPacketType type, const std::vector<uint8_t>& payload)>;

    // Without a store the sender's pairings go to the process's Keychain and user defaults.
    explicit SecuredReceiverLink(testreceiver::TestReceiverOptions options = {}, OnRecord onRecord = nullptr,
                                 std::shared_ptr<QELPairingStore> store = nullptr);
    ~SecuredReceiverLink();

    // Dials and waits for the secure session; false on failure or time-out.
    bool connect(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    const std::shared_ptr<QELSecureLink>& link() const { return link_; }
    testreceiver::TestReceiver& receiver() { return *receiver_; }
    void close();

private:
    void receiveNext();
    void received(std::vector<uint8_t> data, bool isComplete);
    void act(const QELSecureLink::Step& step);

    std::unique_ptr<testreceiver::TestReceiver> receiver_;
    OnRecord onRecord_;
    std::shared_ptr<QELPairingStore> store_;
    std::shared_ptr<SerialQueue> queue_;
    std::shared_ptr<NetConnection> connection_;
    std::shared_ptr<QELSecureLink> link_;
    KGMonitorReceiveBuffer buffer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool secure_ = false;
    bool failed_ = false;
};

} // namespace lumivane::sessiontest
