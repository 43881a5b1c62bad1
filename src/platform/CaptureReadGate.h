#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

namespace lumivane {

// When a read of the screen is of use to the one who takes the pictures. A consumer slower than
// the screen (an encoder at a large size) turns away most pictures read at the screen's rate, and
// each such read and conversion takes processor time from that consumer; so it says when it will
// next want a picture, and the capture reads no sooner than that time less its own read and
// conversion. When the consumer frees up earlier than it said, it opens the gate and the capture
// wakes. Any thread.
class CaptureReadGate {
public:
    using Duration = std::chrono::nanoseconds;

    // The next picture is wanted at `time` (on the capture's clock).
    void wantedAt(Duration time) { wantedAt_.store(time.count(), std::memory_order_relaxed); }
    // A picture is wanted now: the capture reads as soon as something is drawn.
    void open();
    Duration wantedAt() const { return Duration(wantedAt_.load(std::memory_order_relaxed)); }

    // The capture's wake-up, called by open(); empty to stop.
    void onOpen(std::function<void()> wake);

private:
    std::atomic<int64_t> wantedAt_{0};
    std::mutex mutex_;
    std::function<void()> wake_;
};

} // namespace lumivane
