#include "session/KGCaptureHealth.h"

namespace lumivane {

KGCaptureHealth::State KGCaptureHealth::fromSampleStatus(CaptureFrameStatus status) {
    switch (status) {
    case CaptureFrameStatus::complete:
    case CaptureFrameStatus::started:
        return State::active;
    case CaptureFrameStatus::idle:
        return State::idle;
    case CaptureFrameStatus::blank:
        return State::blank;
    case CaptureFrameStatus::suspended:
        return State::suspended;
    case CaptureFrameStatus::stopped:
        return State::stopped;
    }
    return State::unknown;
}

KGCaptureHealth::State KGCaptureHealth::fromDisplayStreamStatus(CaptureFrameStatus status) {
    switch (status) {
    case CaptureFrameStatus::complete:
        return State::active;
    case CaptureFrameStatus::idle:
        return State::idle;
    case CaptureFrameStatus::blank:
        return State::blank;
    case CaptureFrameStatus::stopped:
        return State::stopped;
    default:
        return State::unknown;
    }
}

void KGCaptureHealth::observe(State next, double now) {
    const bool waking = next == State::starting || next == State::active || next == State::unknown;
    if (waking && isQuiescent(state)) {
        progressAt = now;
        state = next;
        return;
    }
    state = next;
    if (next == State::idle) ++idleCount;
}

void KGCaptureHealth::markFrame(double now) {
    state = State::active;
    lastFrameAt = now;
    progressAt = now;
    ++frameCount;
}

bool KGCaptureHealth::shouldRestart(double now, double timeout) const {
    switch (state) {
    case State::blank:
    case State::suspended:
        return false;
    case State::stopped:
        return true;
    case State::idle:
        if (lastFrameAt) return false;
        break;
    default:
        break;
    }
    return now - progressAt >= timeout;
}

} // namespace lumivane
