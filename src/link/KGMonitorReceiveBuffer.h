#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace lumivane {

// The bytes received from the connection and not yet taken as packets. Taking bytes off the
// front only moves a read position, so draining many packets costs nothing per byte. Appends
// reuse the dead front space once it is at least as large as the live bytes, so each byte is
// moved O(1) times.
//
// A drained packet shares ownership of the storage its payload lies in (sharedStorage()), and
// the buffer never writes over or frees storage that someone else still holds: it moves to fresh
// storage instead. So a drained payload stays valid and unchanged for as long as its packet is
// kept, whatever the buffer does meanwhile (append, clear, destruction). Only the plain view of
// bytes() is bounded: valid until the next append, consume or clear.
class KGMonitorReceiveBuffer {
public:
    // Above this an emptied buffer gives its memory back: one huge packet should not pin its size
    // for the rest of the connection.
    static constexpr size_t kDefaultRetainedCapacity = 4u << 20;
    // What reserve() leaves past the reserved bytes: the largest read the connections make, which
    // may carry the start of the next packet.
    static constexpr size_t kReadAhead = 256u << 10;

    KGMonitorReceiveBuffer() = default;
    // A reader of a steady stream of big packets keeps more, so that it stops paying for fresh
    // pages on every packet.
    explicit KGMonitorReceiveBuffer(size_t retainedCapacity) : retainedCapacity_(retainedCapacity) {}
    KGMonitorReceiveBuffer(const KGMonitorReceiveBuffer&) = delete;
    KGMonitorReceiveBuffer& operator=(const KGMonitorReceiveBuffer&) = delete;
    KGMonitorReceiveBuffer(KGMonitorReceiveBuffer&&) noexcept = default;
    KGMonitorReceiveBuffer& operator=(KGMonitorReceiveBuffer&&) noexcept = default;

    // Adds bytes at the end. Invalidates earlier bytes() views, never a drained packet's payload.
    void append(std::span<const uint8_t> bytes);

    // Room for at least `count` more bytes at the end, for a read to fill in place; commit()
    // then keeps what it wrote. Invalidates bytes() views like append. The room stays valid
    // until the next call on the buffer.
    std::span<uint8_t> appendRoom(size_t count);
    // Keeps the first `count` bytes of the room appendRoom gave (no more than it gave).
    void commit(size_t count);

    // Makes room for the buffer to hold `total` bytes from its front, plus one read's worth past
    // them, without moving again: once a large packet's length is known, its bytes are then
    // written once instead of being copied at every growth step. Pages are only touched as bytes
    // arrive, so a length that is never filled costs address space, not memory.
    void reserve(size_t total);

    // Drops `count` bytes from the front (at most size()).
    void consume(size_t count);

    // Forgets everything, keeping at most a modest allocation that nobody else holds.
    void clear();

    // The storage bytes() lies in, for views that must keep it alive.
    const std::shared_ptr<uint8_t[]>& sharedStorage() const { return storage_; }

    std::span<const uint8_t> bytes() const { return {storage_.get() + head_, tail_ - head_}; }
    size_t size() const { return tail_ - head_; }
    bool empty() const { return head_ == tail_; }
    size_t capacity() const { return capacity_; }

private:
    // Grows by half again (so steady appends are amortised) unless `exact`.
    void makeRoom(size_t extra, bool exact = false);
    // Storage a drained payload still views must not be written below tail_ or reused.
    bool storageShared() const { return storage_ && storage_.use_count() > 1; }
    void dropStorage();

    size_t retainedCapacity_ = kDefaultRetainedCapacity;
    std::shared_ptr<uint8_t[]> storage_;
    size_t capacity_ = 0;
    size_t head_ = 0;
    size_t tail_ = 0;
};

} // namespace lumivane
