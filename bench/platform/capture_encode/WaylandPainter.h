#pragma once

namespace lumivane::bench {

// Which of the compositor's monitors the painter covers.
enum class PainterMonitor { main, added };

// The Wayland counterpart of ScreenAnimator, as a client of its own (this process, on Qt's wayland
// platform): a window full screen on the main monitor (mirroring) or on the first monitor added
// after it starts (a virtual display), painted as ScreenAnimator paints an X screen, 60 times a
// second, each drawing ending with its time as a capture time code. Says "on WxH" on standard
// output once the window covers the monitor; ends when standard input ends.
int runWaylandPainter(int argc, char** argv, PainterMonitor monitor);

} // namespace lumivane::bench
