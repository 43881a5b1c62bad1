#pragma once
#include "platform/linux/XvfbProcess.h"

#include <string>

namespace lumivane::testkit {

// A private X server (Xvfb) on a display number it picks itself, for tests that need a real X
// display. Stopped with the object.
class XvfbServer {
public:
    bool start(int width = 1280, int height = 800, int depth = 24) { return process_.start(width, height, depth); }
    void stop() { process_.stop(); }
    bool running() const { return process_.running(); }
    // ":N", for DISPLAY or xcb_connect.
    const std::string& display() const { return process_.display(); }

private:
    XvfbProcess process_;
};

} // namespace lumivane::testkit
