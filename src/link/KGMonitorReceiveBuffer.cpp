#include "link/KGMonitorReceiveBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace lumivane {

namespace {
// Above this an emptied buffer gives its memory back: one huge packet should not pin its size
// for the rest of the connection.
constexpr size_t kRetainedCapacity = 4u << 20;
constexpr size_t kMinimumCapacity = 64u << 10;
} // namespace

void KGMonitorReceiveBuffer::append(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return;
    if (empty()) {
        // Start again at the front, on storage of our own that is not oversized for what comes.
        if (storageShared() || (capacity_ > kRetainedCapacity && bytes.size() <= kRetainedCapacity))
            dropStorage();
        head_ = tail_ = 0;
    }
    makeRoom(bytes.size());
    std::memcpy(storage_.get() + tail_, bytes.data(), bytes.size());
    tail_ += bytes.size();
}

void KGMonitorReceiveBuffer::consume(size_t count) {
    head_ += std::min(count, size());
}

void KGMonitorReceiveBuffer::clear() {
    if (storageShared() || capacity_ > kRetainedCapacity) dropStorage();
    head_ = tail_ = 0;
}

void KGMonitorReceiveBuffer::dropStorage() {
    storage_.reset();
    capacity_ = 0;
    head_ = tail_ = 0;
}

void KGMonitorReceiveBuffer::makeRoom(size_t extra) {
    // Writing past tail_ never touches bytes that were handed out.
    if (capacity_ - tail_ >= extra) return;
    const size_t live = size();
    if (extra > SIZE_MAX / 2 - live) throw std::bad_alloc();
    const size_t needed = live + extra;
    // Sliding down is cheap when the dead front is at least as large as what must move, and
    // allowed only while no drained payload lies in that front.
    if (needed <= capacity_ && head_ >= live && !storageShared()) {
        std::memmove(storage_.get(), storage_.get() + head_, live);
    } else {
        const size_t grown = std::max({needed, capacity_ + capacity_ / 2, kMinimumCapacity});
        std::shared_ptr<uint8_t[]> fresh(new uint8_t[grown]);
        if (live) std::memcpy(fresh.get(), storage_.get() + head_, live);
        storage_ = std::move(fresh);
        capacity_ = grown;
    }
    head_ = 0;
    tail_ = live;
}

} // namespace lumivane
