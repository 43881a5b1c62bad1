#pragma once
#include "platform/NetConnection.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lumivane {

// The two operations of a connection that a secure link uses. send queues the bytes and returns
// at once; its completion runs later on the connection's queue, never inside the call, so a
// caller may hold a lock across send.
class QELPacketTransport {
public:
    virtual ~QELPacketTransport() = default;
    virtual void send(std::vector<uint8_t> content, NetContentContext context, bool isComplete,
                      NetSendCompletion completion) = 0;
    virtual void cancel() = 0;

    // The transport over a TCP connection: the one real implementation.
    static std::shared_ptr<QELPacketTransport> over(std::shared_ptr<NetConnection> connection);
};

} // namespace lumivane
