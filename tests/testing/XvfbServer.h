#pragma once
#include <string>
#include <sys/types.h>

namespace lumivane::testkit {

// A private X server (Xvfb) on a display number it picks itself, for tests that need a real X
// display. Stopped with the object.
class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer() { stop(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool start(int width = 1280, int height = 800, int depth = 24);
    void stop();
    bool running() const { return pid_ > 0; }
    // ":N", for DISPLAY or xcb_connect.
    const std::string& display() const { return display_; }

private:
    bool startOnce(int width, int height, int depth);

    pid_t pid_ = -1;
    std::string display_;
};

} // namespace lumivane::testkit
