#include "platform/CaptureReadGate.h"

namespace lumivane {

void CaptureReadGate::open() {
    wantedAt_.store(0, std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    if (wake_) wake_();
}

void CaptureReadGate::onOpen(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

} // namespace lumivane
