#pragma once
#include "platform/Clock.h"
#include "platform/NetConnection.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lumivane {

// The two operations of a connection that a secure link uses. send queues the bytes and returns
// at once; its completion runs later on the connection's queue, never inside the call, so a
// caller may hold a lock across send. Transports are owned through shared pointers.
class QELPacketTransport : public std::enable_shared_from_this<QELPacketTransport> {
public:
    // How long a last packet may take to leave before its connection is cancelled anyway.
    static constexpr Nanos kEndingBound = std::chrono::seconds(2);

    virtual ~QELPacketTransport() = default;
    virtual void send(std::vector<uint8_t> content, NetContentContext context, bool isComplete,
                      NetSendCompletion completion) = 0;
    // Cancels at once: bytes still queued are dropped.
    virtual void cancel() = 0;

    // The one way to end a connection after a last packet (a secureFailure, a teardown). The
    // packet leaves as the final message, so this side's stream closes behind it, and the
    // connection is cancelled once the packet's send completion has run, or after `bound`,
    // whichever comes first. Without a packet the connection is cancelled at once, unless an
    // ending is already under way: the first ending's packet is the last one, and later calls
    // only add their `ended`. `ended` runs once, after the cancel (on the thread that made it).
    void endAfter(std::optional<std::vector<uint8_t>> lastPacket, Nanos bound = kEndingBound,
                  std::function<void()> ended = {});
    // An ending has been started (it may not have cancelled yet).
    bool ending() const;

    // The transport over a TCP connection: the one real implementation.
    static std::shared_ptr<QELPacketTransport> over(std::shared_ptr<NetConnection> connection);

private:
    void finishEnding();

    mutable std::mutex endingLock_;
    bool endingStarted_ = false;
    bool endingDone_ = false;
    std::vector<std::function<void()>> ended_;
};

} // namespace lumivane
