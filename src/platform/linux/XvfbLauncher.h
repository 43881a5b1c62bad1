#pragma once
#include "platform/linux/XDisplayAccess.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace lumivane {

// What the launcher and the owner of one server share.
struct XvfbServerState {
    std::mutex mutex;
    pid_t pid = -1;
    std::string display; // ":N" once the server accepts clients
    bool running = false;
    bool stopRequested = false;
    // Called once, on the launcher thread, when the server ends without being asked to. It
    // must not wait for the launcher.
    std::function<void()> onExit;
    // What admits clients to the server; given up when it stops or dies.
    std::optional<XCookie> cookie;
    std::optional<XAuthorityFile> authority;
    // Where the server's X socket is recorded while it lives, so that a start after a kill -9
    // can remove the socket the killed server left (XvfbExitCleanup).
    std::string recordFolder;

    void releaseAccessLocked();
};

// The one thread that starts every Xvfb server, for the life of the process. The kernel kills a
// server when the thread that forked it ends (so a killed sender leaves none behind); forking
// from this thread alone ties every server to the process, not to whichever thread asked. The
// same thread reads each new server's display number, watches each server through a pidfd,
// reaps a server that dies and stops servers (SIGTERM, SIGKILL after five seconds) without
// making anyone wait. On SIGTERM and at exit the servers still alive are ended, reaped and
// cleaned up (XvfbExitCleanup).
class XvfbLauncher {
public:
    struct Start {
        std::string program;
        std::vector<std::string> args; // after the program name; the display number fd is 3
        int attempts = 5;
    };

    static XvfbLauncher& instance();

    // `done` runs on the launcher thread with whether the server came up (its display is then
    // in the state). It must not wait for the launcher.
    void start(std::shared_ptr<XvfbServerState> state, Start start, std::function<void(bool)> done);
    // Ends the server; the state reports it not running at once.
    void stop(const std::shared_ptr<XvfbServerState>& state);
    bool onLauncherThread() const;

private:
    class Loop;
    XvfbLauncher();
    Loop* loop_;
};

} // namespace lumivane
