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
// static objects are destroyed). However many waits there are, none goes on for a stream past
// kEndingBound after its retirement: a quit, which retires every session's stream before it
// waits, spends kEndingBound at most on them in all.
class KGCaptureStreamRetirement {
public:
    // How long after a stream's retirement an ending still waits for its stop.
    static constexpr std::chrono::seconds kEndingBound{3};

    KGCaptureStreamRetirement();
    // Waits for the streams still stopping, each until kEndingBound after its retirement.
    ~KGCaptureStreamRetirement();
    KGCaptureStreamRetirement(const KGCaptureStreamRetirement&) = delete;
    KGCaptureStreamRetirement& operator=(const KGCaptureStreamRetirement&) = delete;

    // The process's one: drained when the application ends and when static objects are destroyed.
    static KGCaptureStreamRetirement& shared();

    // Stops and releases the stream on a thread of its own, then releases `keepAlive`.
    void retire(std::unique_ptr<ScreenCaptureStream> stream, std::shared_ptr<void> keepAlive = nullptr);

    // Waits up to `bound` until every stream retired so far has stopped, each until kEndingBound
    // after its retirement at most, and joins their threads. True when none is left; a stop that
    // outlasts the wait is logged and left running.
    bool drain(std::chrono::nanoseconds bound);

    // Streams retired and not yet stopped.
    size_t stopping() const;

private:
    struct Waited {
        size_t left = 0;    // streams still stopping
        size_t givenUp = 0; // of those, past their bound and not told of before
        size_t cut = 0;     // of those, within their bound when the wait's own ran out
    };
    Waited wait(std::chrono::nanoseconds bound);

    struct State;
    std::shared_ptr<State> state_;
};

} // namespace lumivane
