#include "link/KGPacketBufferPool.h"

#include "link/KGMonitorProtocol.h"

#include <algorithm>

namespace lumivane {

namespace {

// New buffers get some headroom so that a slightly larger frame next time still fits.
size_t roomFor(size_t packetSize) {
    const size_t wanted = packetSize + KGMonitorProtocol::kSealRoom;
    const size_t page = 4096;
    return (wanted + wanted / 8 + page - 1) / page * page;
}

} // namespace

std::shared_ptr<KGPacketBufferPool> KGPacketBufferPool::make(size_t maxKept, size_t maxKeptBytes) {
    return std::shared_ptr<KGPacketBufferPool>(new KGPacketBufferPool(maxKept, maxKeptBytes));
}

std::vector<uint8_t> KGPacketBufferPool::take(size_t packetSize) {
    const size_t needed = packetSize + KGMonitorProtocol::kSealRoom;
    {
        std::lock_guard lock(mutex_);
        ++counts_.taken;
        // The smallest kept buffer that fits, so big ones stay for big frames; among equals the
        // one given back last, whose memory is the likeliest to still be in the cache.
        auto best = kept_.end();
        for (auto it = kept_.begin(); it != kept_.end(); ++it)
            if (it->capacity() >= needed && (best == kept_.end() || it->capacity() <= best->capacity()))
                best = it;
        if (best != kept_.end()) {
            std::vector<uint8_t> buffer = std::move(*best);
            kept_.erase(best);
            keptBytes_ -= buffer.capacity();
            ++counts_.reused;
            buffer.clear();
            return buffer;
        }
    }
    std::vector<uint8_t> buffer;
    buffer.reserve(roomFor(packetSize));
    return buffer;
}

std::vector<uint8_t> KGPacketBufferPool::takePacket(KGMonitorPacketType type, size_t payloadSize) {
    std::vector<uint8_t> buffer = take(KGMonitorProtocol::kHeaderSize + payloadSize);
    const uint32_t length = static_cast<uint32_t>(payloadSize + 1);
    const uint8_t header[KGMonitorProtocol::kHeaderSize] = {
        uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length), wireByte(type)};
    buffer.insert(buffer.end(), header, header + sizeof header);
    return buffer;
}

void KGPacketBufferPool::give(std::vector<uint8_t>&& buffer) {
    std::vector<uint8_t> released; // freed after the lock
    std::lock_guard lock(mutex_);
    ++counts_.returned;
    const size_t capacity = buffer.capacity();
    if (capacity == 0 || capacity > maxKeptBytes_) return;
    // Make room by letting the smallest kept buffers go, as long as they are smaller than this one.
    while (!kept_.empty() && (kept_.size() >= maxKept_ || keptBytes_ + capacity > maxKeptBytes_)) {
        auto smallest = std::min_element(kept_.begin(), kept_.end(), [](const auto& a, const auto& b) {
            return a.capacity() < b.capacity();
        });
        if (smallest->capacity() >= capacity) return;
        keptBytes_ -= smallest->capacity();
        released = std::move(*smallest);
        kept_.erase(smallest);
    }
    if (kept_.size() >= maxKept_) return;
    keptBytes_ += capacity;
    kept_.push_back(std::move(buffer));
}

NetSendCompletion KGPacketBufferPool::completion(NetSendCompletion::Callback callback,
                                                 std::function<void()> written) {
    std::weak_ptr<KGPacketBufferPool> pool = shared_from_this();
    auto reclaim = [pool, written = std::move(written)](std::vector<uint8_t>&& buffer) {
        if (written) written();
        if (auto strong = pool.lock()) strong->give(std::move(buffer));
    };
    if (!callback) callback = [](const std::optional<NetError>&) {};
    return NetSendCompletion::contentProcessed(std::move(callback)).reclaimingBuffer(std::move(reclaim));
}

KGPacketBufferPool::Counts KGPacketBufferPool::counts() const {
    std::lock_guard lock(mutex_);
    Counts counts = counts_;
    counts.kept = kept_.size();
    counts.keptBytes = keptBytes_;
    return counts;
}

} // namespace lumivane
