#pragma once
#include "link/KGMonitorRecords.h"
#include "session/KGStreamDiagnostics.h"
#include "support/KGDisplayCapturePreset.h"
#include "support/KGStreamSettings.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumivane {

class KGDisplaySenderSession;

// The session's display, capture, pointer and input-injection work, seen from the connection
// side: the moments at which the session hands over to it. The session owns one (set with
// KGDisplaySenderSession::setCaptureHooks); this base class does nothing, which is what a
// session without a display does. Every call is made on the main thread.
class KGSessionCaptureHooks {
public:
    virtual ~KGSessionCaptureHooks() = default;

    // The receiver's display profile arrived; the session has stored it in activeProfile and sent
    // hello, input-control mode, brightness and volume again. Builds the virtual display and
    // starts capture.
    virtual void handleDisplayProfile(KGDisplaySenderSession&, const KGMonitorDisplayProfile&) {}

    // The full stop, in its order: save the extended arrangement while the display still exists;
    // stop the first-frame, pointer, frame-rate and health timers, the direct and the
    // ScreenCaptureKit streams, the capture activity and (synchronously) the pipeline; release
    // held modifier keys and forget injected input state; and, after the stop has returned,
    // destroy the virtual display.
    virtual void persistArrangement(KGDisplaySenderSession&) {}
    virtual void stopCapture(KGDisplaySenderSession&) {}
    virtual void releaseInjectedInput(KGDisplaySenderSession&) {}
    virtual void destroyVirtualDisplay(KGDisplaySenderSession&) {}

    // Inbound input from the receiver while it controls this computer.
    virtual void applyIncomingInputEvent(KGDisplaySenderSession&, const KGMonitorInputEvent&,
                                         std::span<const uint8_t> /*payload*/) {}
    // The receiver asked for the workspace before (-1) or after (+1) the current one.
    virtual void switchSpace(KGDisplaySenderSession&, int /*direction*/) {}
    // After inputControlRole was written (cursor overlay, injected state, capture restart).
    virtual void inputControlRoleChanged(KGDisplaySenderSession&, KGInputControlRole /*oldRole*/) {}

    // The screens woke, the screen was unlocked or the screensaver stopped (restart after wake,
    // direct-path reconsideration).
    virtual void screensWoke(KGDisplaySenderSession&) {}

    // The codec the hello names for a preset and profile; absent when no decision can be made.
    virtual std::optional<std::string> helloCodecName(KGDisplaySenderSession&, KGDisplayCapturePreset,
                                                      const std::optional<KGMonitorDisplayProfile>&) {
        return std::nullopt;
    }

    // The pipeline's frames sent so far (read under its lock); absent without a pipeline.
    virtual std::optional<int64_t> sentFrames(KGDisplaySenderSession&) { return std::nullopt; }
    // The pipeline's counters, taken on its queue; absent without a pipeline.
    virtual std::optional<KGStreamDiagnostics> diagnosticsSnapshot(KGDisplaySenderSession&) {
        return std::nullopt;
    }
    // The session's virtual display: 0 and an empty name when there is none.
    virtual uint32_t virtualDisplayID(const KGDisplaySenderSession&) const { return 0; }
    virtual std::string virtualDisplayName(const KGDisplaySenderSession&) const { return {}; }
    virtual std::vector<uint32_t> onlineDisplayIDs() const { return {}; }
};

} // namespace lumivane
