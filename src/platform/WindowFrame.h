#pragma once
#include <QMargins>

#include <cstdint>
#include <optional>

namespace lumivane {

// The frame the window manager draws around this program's top-level window `window` (its native
// id), as the window manager announces it on the window (_NET_FRAME_EXTENTS on X), asked of the
// installed backend (PlatformBackends.h). Nothing where it says nothing: no X display, a window
// manager that does not announce frames, a window it has not framed yet.
std::optional<QMargins> windowManagerFrame(uintptr_t window);

} // namespace lumivane
