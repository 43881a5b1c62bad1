#include "link/KGMonitorReceiveBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace lumivane {

namespace {
constexpr size_t kMinimumCapacity = 64u << 10;
} // namespace

void KGMonitorReceiveBuffer::append(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return;
    std::memcpy(appendRoom(bytes.size()).data(), bytes.data(), bytes.size());
    tail_ += bytes.size();
}

std::span<uint8_t> KGMonitorReceiveBuffer::appendRoom(size_t count) {
    if (empty()) {
        // Start again at the front, on storage of our own that is not oversized for what comes.
        if (storageShared() || (capacity_ > retainedCapacity_ && count <= retainedCapacity_)) dropStorage();
        head_ = tail_ = 0;
    }
    makeRoom(std::max<size_t>(count, 1));
    return {storage_.get() + tail_, capacity_ - tail_};
}

void KGMonitorReceiveBuffer::commit(size_t count) {
    tail_ += std::min(count, capacity_ - tail_);
}

void KGMonitorReceiveBuffer::reserve(size_t total) {
    if (total <= size() || total > SIZE_MAX / 2) return;
    makeRoom(total - size() + kReadAhead, true);
}

void KGMonitorReceiveBuffer::consume(size_t count) {
    head_ += std::min(count, size());
}

void KGMonitorReceiveBuffer::clear() {
    if (storageShared() || capacity_ > retainedCapacity_) dropStorage();
    head_ = tail_ = 0;
}

void KGMonitorReceiveBuffer::dropStorage() {
    storage_.reset();
    capacity_ = 0;
    head_ = tail_ = 0;
}

void KGMonitorReceiveBuffer::makeRoom(size_t extra, bool exact) {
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
        const size_t grown = std::max({needed, exact ? 0 : capacity_ + capacity_ / 2, kMinimumCapacity});
        std::shared_ptr<uint8_t[]> fresh(new uint8_t[grown]);
        if (live) std::memcpy(fresh.get(), storage_.get() + head_, live);
        storage_ = std::move(fresh);
        capacity_ = grown;
    }
    head_ = 0;
    tail_ = live;
}

} // namespace lumivane
