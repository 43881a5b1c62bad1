#pragma once
#include "platform/NetConnection.h"

#include <memory>

namespace lumivane {

class NetConnectionCore;

// The connection over a non-blocking POSIX socket served by an I/O thread of its own, which
// also watches rtnetlink for the loss of the connection's local address or interface.
class LinuxNetConnection final : public NetConnection {
public:
    LinuxNetConnection(NetEndpoint endpoint, NetParameters parameters);
    ~LinuxNetConnection() override;

    // Every started connection of the process (NetConnection::cancelAllAndWait).
    static bool cancelAllAndWait(std::chrono::milliseconds bound);

    const NetEndpoint& endpoint() const override;
    State state() const override;
    void setStateUpdateHandler(StateUpdateHandler handler) override;
    void setViabilityUpdateHandler(ViabilityUpdateHandler handler) override;
    void start(std::shared_ptr<SerialQueue> queue) override;
    void receive(size_t minimumIncompleteLength, size_t maximumLength, ReceiveCompletion completion) override;
    void send(std::vector<uint8_t> content, NetContentContext context, bool isComplete,
              NetSendCompletion completion) override;
    void cancel() override;

private:
    std::shared_ptr<NetConnectionCore> core_;
};

} // namespace lumivane
