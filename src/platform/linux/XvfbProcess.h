#pragma once
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

namespace lumivane {

struct XvfbServerState;

// One Xvfb server on a display number it picks itself (-displayfd), started from an argv of
// checked integers (no shell) by the launcher thread, which lives as long as the process: the
// kernel kills the server with the process, whichever thread asked for it. With a cookie (the
// default) the server admits only clients that present it: it listens on no TCP port and takes
// the cookie from a private authority file, and this process's own connections present it
// (connectXDisplay). Stopped with the object.
class XvfbProcess {
public:
    static constexpr int kMaxSide = 16384;
    enum class Access { cookie, open };

    explicit XvfbProcess(Access access = Access::cookie) : access_(access) {}
    ~XvfbProcess() { stop(); }
    XvfbProcess(const XvfbProcess&) = delete;
    XvfbProcess& operator=(const XvfbProcess&) = delete;

    // Waits for the server; not on the launcher thread. False for sizes outside 1…kMaxSide, a
    // depth other than 8, 16, 24 or 32, no cookie or authority file, or a server that does not
    // come up within ten seconds (five tries).
    bool start(int width, int height, int depth = 24);
    // The same without waiting: `done` runs on the launcher thread and must not wait for it.
    void startAsync(int width, int height, int depth, std::function<void(bool)> done);
    // Returns at once: the server gets SIGTERM, SIGKILL five seconds later, and is reaped.
    void stop();
    // False once the server was stopped or has died.
    bool running() const;
    pid_t pid() const;
    // ":N", for DISPLAY or xcb_connect; empty while no server runs.
    std::string display() const;
    // The authority file the server reads; empty for an open server or when none runs.
    std::string authorityFile() const;
    // Called on the launcher thread when the server ends without being stopped (for servers
    // started after this call). Must not wait for the launcher.
    void setOnExit(std::function<void()> onExit) { onExit_ = std::move(onExit); }

private:
    Access access_;
    std::function<void()> onExit_;
    std::shared_ptr<XvfbServerState> state_;
};

} // namespace lumivane
