#pragma once
#include <string>

namespace lumivane {

// Makes a fresh X server with one output (Xvfb started at its largest size) show a desktop of
// width x height from the corner: the output off, the screen resized, the output on at a mode of
// that size. The rest of the framebuffer is room for the screen to grow, as RandR monitors need.
// Empty on success, else what failed.
std::string showSingleOutputDesktop(const std::string& xDisplay, int width, int height);

} // namespace lumivane
