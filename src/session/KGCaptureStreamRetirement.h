#pragma once
#include "platform/ScreenCapture.h"

#include <chrono>
#include <cstddef>
#include <memory>

namespace lumivane {

// Stops capture streams off the caller's thread, on threads it owns and joins. A stream's stop
// waits for its deliveries, so neither the delivery queue nor the main thread may run it; but it
// must not outlive the display it reads (the session waits for it before the display goes) nor
// the process's static objects (the process waits for it as the application ends, and again as
// static objects are destroyed).
class KGCaptureStreamRetirement {
public:
    // How long an ending waits for the streams still stopping.
    static constexpr std::chrono::seconds kEndingBound{3};

    KGCaptureStreamRetirement();
    // Waits up to kEndingBound for the streams still stopping.
    ~KGCaptureStreamRetirement();
    KGCaptureStreamRetirement(const KGCaptureStreamRetirement&) = delete;
    KGCaptureStreamRetirement& operator=(const KGCaptureStreamRetirement&) = delete;

    // The process's one: drained when the application ends and when static objects are destroyed.
    static KGCaptureStreamRetirement& shared();

    // Stops and releases the stream on a thread of its own, then releases `keepAlive`.
    void retire(std::unique_ptr<ScreenCaptureStream> stream, std::shared_ptr<void> keepAlive = nullptr);

    // Waits up to `bound` until every stream retired so far has stopped, and joins their threads.
    // True when none is left; a stop that outlasts the bound is logged and left running.
    bool drain(std::chrono::nanoseconds bound);

    // Streams retired and not yet stopped.
    size_t stopping() const;

private:
    bool wait(std::chrono::nanoseconds bound, size_t& left);

    struct State;
    std::shared_ptr<State> state_;
};

} // namespace lumivane
