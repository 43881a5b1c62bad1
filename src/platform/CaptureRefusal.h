#pragma once
#include <string>
#include <string_view>

namespace lumivane {

// How a capture ends when the desktop, or the person at it, did not let the screen be shared: the
// capture's error (onStopWithError) starts with one of these sentences, so the layers above can say
// it in the person's language and leave the connection ended instead of asking again by itself.
inline constexpr std::string_view kCaptureCancelled = "screen sharing was cancelled in the desktop's dialog";
inline constexpr std::string_view kCaptureNotAllowed = "the desktop did not allow the screen to be shared";
inline constexpr std::string_view kCaptureStoppedByDesktop = "the desktop stopped sharing the screen";

enum class CaptureRefusal { none, cancelled, notAllowed, stoppedByDesktop };

inline CaptureRefusal captureRefusalOf(std::string_view error) {
    if (error.starts_with(kCaptureCancelled)) return CaptureRefusal::cancelled;
    if (error.starts_with(kCaptureNotAllowed)) return CaptureRefusal::notAllowed;
    if (error.starts_with(kCaptureStoppedByDesktop)) return CaptureRefusal::stoppedByDesktop;
    return CaptureRefusal::none;
}

// How a capture ends when what carried the screen went away by itself: the compositor closed its
// screen cast (as when the person stops sharing in the desktop's own menu) or dropped the stream,
// PipeWire, which carries the pictures, failed or could not be reached at all, or the compositor
// never answered the cast's start. The capture's error starts with one of these.
inline constexpr std::string_view kCaptureCastClosed = "the compositor closed the screen cast";
inline constexpr std::string_view kCaptureStreamGone = "the screen cast's stream went away";
inline constexpr std::string_view kCapturePipeWireFailed = "PipeWire failed";
inline constexpr std::string_view kCapturePipeWireUnanswered = "PipeWire does not answer";
// The compositor holds its names on the bus but left a question of the screen cast's start
// unanswered: a compositor that hangs.
inline constexpr std::string_view kCaptureCompositorSilent = "the compositor does not answer";

enum class CaptureLoss { none, castClosed, pipeWireGone, compositorSilent };

inline CaptureLoss captureLossOf(std::string_view error) {
    if (error.starts_with(kCaptureCastClosed) || error.starts_with(kCaptureStreamGone))
        return CaptureLoss::castClosed;
    if (error.starts_with(kCapturePipeWireFailed) || error.starts_with(kCapturePipeWireUnanswered))
        return CaptureLoss::pipeWireGone;
    if (error.starts_with(kCaptureCompositorSilent)) return CaptureLoss::compositorSilent;
    return CaptureLoss::none;
}

} // namespace lumivane
