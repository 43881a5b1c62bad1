#pragma once
#include "link/KGMonitorPacketType.h"
#include "platform/NetConnection.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace lumivane {

// Reused buffers for big outgoing packets (video frames). A packet is built into a buffer whose
// capacity leaves room for the bytes the secure link adds when it seals in place, and the buffer
// comes back here once the connection has written it, so a steady stream of frames stops paying
// for fresh pages (and their faults) on every packet. Safe from any thread.
class KGPacketBufferPool : public std::enable_shared_from_this<KGPacketBufferPool> {
public:
    struct Counts {
        uint64_t taken = 0;
        uint64_t reused = 0;   // taken from the kept buffers
        uint64_t returned = 0; // given back by the connection
        size_t kept = 0;
        size_t keptBytes = 0;
    };

    // Keeps at most `maxKept` buffers and `maxKeptBytes` of capacity between packets.
    static std::shared_ptr<KGPacketBufferPool> make(size_t maxKept = 8, size_t maxKeptBytes = size_t(96)
                                                                                              << 20);

    // An empty buffer with capacity for `packetSize` bytes plus the sealing room.
    std::vector<uint8_t> take(size_t packetSize);
    // A buffer holding the frame header of a packet of `type` with `payloadSize` payload bytes,
    // ready for the payload to be appended (capacity for it and the sealing room included).
    std::vector<uint8_t> takePacket(KGMonitorPacketType type, size_t payloadSize);
    // Keeps the buffer for a later packet when there is room for it; frees it otherwise.
    void give(std::vector<uint8_t>&& buffer);

    // The completion for a send of a pool buffer: `callback` as usual, and the buffer back here
    // once the connection has written it (as long as the pool exists). `written`, when given, is
    // called on the connection's thread as soon as the last byte is written.
    NetSendCompletion completion(NetSendCompletion::Callback callback, std::function<void()> written = {});

    Counts counts() const;

private:
    KGPacketBufferPool(size_t maxKept, size_t maxKeptBytes)
        : maxKept_(maxKept), maxKeptBytes_(maxKeptBytes) {}

    const size_t maxKept_;
    const size_t maxKeptBytes_;
    mutable std::mutex mutex_;
    std::vector<std::vector<uint8_t>> kept_;
    size_t keptBytes_ = 0;
    Counts counts_;
};

} // namespace lumivane
