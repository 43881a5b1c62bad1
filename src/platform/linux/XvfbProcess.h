#pragma once
#include <string>
#include <sys/types.h>

namespace lumivane {

// One Xvfb server on a display number it picks itself (-displayfd), started from an argv of
// checked integers (no shell) and killed by the kernel when the thread that started it ends, so
// a killed sender leaves no server behind. Stopped with the object.
class XvfbProcess {
public:
    static constexpr int kMaxSide = 16384;

    XvfbProcess() = default;
    ~XvfbProcess() { stop(); }
    XvfbProcess(const XvfbProcess&) = delete;
    XvfbProcess& operator=(const XvfbProcess&) = delete;

    // False for sizes outside 1…kMaxSide, a depth other than 8, 16, 24 or 32, or a server that
    // does not come up within ten seconds.
    bool start(int width, int height, int depth = 24);
    void stop();
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // ":N", for DISPLAY or xcb_connect.
    const std::string& display() const { return display_; }

private:
    bool startOnce(const std::string& program, int width, int height, int depth);

    pid_t pid_ = -1;
    std::string display_;
};

} // namespace lumivane
