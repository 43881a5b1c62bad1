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

} // namespace lumivane
