#include "platform/CaptureReadTiming.h"

#include <algorithm>

namespace lumivane {

CaptureReadTiming::CaptureReadTiming(Duration minimumInterval)
    : interval_(std::max(minimumInterval, Duration(std::chrono::milliseconds(1)))),
      // Drawing that never pauses is read at least this often after it began.
      longestBurst_(std::min(interval_ / 2, Duration(std::chrono::milliseconds(4)))),
      nextRead_(Duration::min() / 2) {}

void CaptureReadTiming::noticed(Duration now) {
    if (!firstNotice_) firstNotice_ = now;
    lastNotice_ = now;
}

std::optional<CaptureReadTiming::Duration> CaptureReadTiming::readAt() const {
    if (!firstNotice_) return std::nullopt;
    const Duration settled = std::min(*lastNotice_ + kQuiet, *firstNotice_ + longestBurst_);
    return std::max(settled, nextRead_);
}

void CaptureReadTiming::didRead(Duration now) {
    nextRead_ = std::max(nextRead_ + interval_, now + interval_ / 2);
    firstNotice_.reset();
    lastNotice_.reset();
}

} // namespace lumivane
