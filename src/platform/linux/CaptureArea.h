#pragma once
#include "platform/linux/ScreenRect.h"

#include <optional>
#include <string>

namespace lumivane {

// What a capture reads: an X display, and on a screen shared by several monitors the rectangle of
// one of them. Carried as one name (":0" or ":0@1280x800+1920+0") so that every capture path that
// passes a display name passes the area with it.
struct CaptureArea {
    std::string display;
    std::optional<ScreenRect> area; // absent: the whole screen

    std::string name() const;
    // Absent for an area that is malformed, empty or off the 16-bit X coordinate range.
    static std::optional<CaptureArea> parse(const std::string& name);
};

} // namespace lumivane
