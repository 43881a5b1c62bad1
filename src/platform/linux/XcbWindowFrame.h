#pragma once
#include <QMargins>

#include <cstdint>
#include <optional>

namespace lumivane {

// windowManagerFrame (platform/WindowFrame.h) on X: _NET_FRAME_EXTENTS on the X connection Qt's
// windows use, whose window ids those are.
std::optional<QMargins> xcbWindowManagerFrame(uintptr_t window);

} // namespace lumivane
