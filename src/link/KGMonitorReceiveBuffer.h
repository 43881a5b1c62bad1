#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace lumivane {

// The bytes received from the connection and not yet taken as packets. Taking bytes off the
// front only moves a read position, so draining many packets costs nothing per byte, and a
// view of consumed bytes stays valid until the next append. Appends reuse the dead front
// space once it is at least as large as the live bytes, so each byte is moved O(1) times.
class KGMonitorReceiveBuffer {
public:
    KGMonitorReceiveBuffer() = default;
    KGMonitorReceiveBuffer(const KGMonitorReceiveBuffer&) = delete;
    KGMonitorReceiveBuffer& operator=(const KGMonitorReceiveBuffer&) = delete;
    KGMonitorReceiveBuffer(KGMonitorReceiveBuffer&&) noexcept = default;
    KGMonitorReceiveBuffer& operator=(KGMonitorReceiveBuffer&&) noexcept = default;

    // Adds bytes at the end. Invalidates every view handed out before.
    void append(std::span<const uint8_t> bytes);

    // Drops `count` bytes from the front (at most size()).
    void consume(size_t count);

    // Forgets everything, keeping at most a modest allocation.
    void clear();

    std::span<const uint8_t> bytes() const { return {storage_.get() + head_, tail_ - head_}; }
    size_t size() const { return tail_ - head_; }
    bool empty() const { return head_ == tail_; }
    size_t capacity() const { return capacity_; }

private:
    void makeRoom(size_t extra);

    std::unique_ptr<uint8_t[]> storage_;
    size_t capacity_ = 0;
    size_t head_ = 0;
    size_t tail_ = 0;
};

} // namespace lumivane
