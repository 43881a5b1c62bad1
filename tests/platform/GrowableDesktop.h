#pragma once
// A private Xvfb whose screen can grow through RandR, standing in for a person's desktop: the
// server starts with a large framebuffer (its largest size), then its one output is set to show a
// smaller screen.
#include "platform/linux/RandrScreen.h"

#include "testing/XvfbServer.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lumivane::testkit {

class GrowableDesktop {
public:
    bool start(int width = 1280, int height = 800, int largestWidth = 4096, int largestHeight = 2160);
    std::string display() const { return server_.display(); }
    std::pair<int, int> size() const;
    // The monitors whose names mark them as the program's own.
    std::vector<RandrScreen::Monitor> ownMonitors() const;
    // Maps a window of one colour there and waits until it is drawn.
    void showWindow(const ScreenRect& area, uint32_t colour);

private:
    XvfbServer server_;
};

} // namespace lumivane::testkit
