#pragma once
#include "platform/ScreenCapture.h"
#include "support/RawValueEnum.h"

#include <cstdint>
#include <optional>

namespace lumivane {

// How the capture is doing, as its frame statuses and frames tell it: the capture watchdog reads
// it to tell a stalled capture from a screen that has nothing new to show.
struct KGCaptureHealth {
    enum class State { starting, active, idle, blank, suspended, stopped, unknown };

    State state = State::starting;
    uint64_t frameCount = 0;
    uint64_t idleCount = 0;
    std::optional<double> lastFrameAt; // system uptime in seconds
    double progressAt = 0;             // last sign of progress: a frame, or leaving a quiet state

    static KGCaptureHealth startingAt(double now) {
        KGCaptureHealth health;
        health.progressAt = now;
        return health;
    }

    static bool canContainFrame(State state) { return state == State::active || state == State::unknown; }
    static bool isQuiescent(State state) {
        return state == State::idle || state == State::blank || state == State::suspended;
    }

    // The state a ScreenCaptureKit-style delivery reports (started counts as active).
    static State fromSampleStatus(CaptureFrameStatus status);
    // The state a display-stream delivery reports (it knows complete, idle, blank and stopped).
    static State fromDisplayStreamStatus(CaptureFrameStatus status);

    void observe(State next, double now);
    // A frame reached the pipeline.
    void markFrame(double now);
    bool shouldRestart(double now, double timeout) const;
};

template <> struct EnumCases<KGCaptureHealth::State> {
    using S = KGCaptureHealth::State;
    static constexpr std::array<std::pair<S, std::string_view>, 7> kCases{{
        {S::starting, "starting"},
        {S::active, "active"},
        {S::idle, "idle"},
        {S::blank, "blank"},
        {S::suspended, "suspended"},
        {S::stopped, "stopped"},
        {S::unknown, "unknown"},
    }};
};

} // namespace lumivane
