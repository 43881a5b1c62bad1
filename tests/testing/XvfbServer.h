#pragma once
#include "platform/linux/XvfbProcess.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace lumivane::testkit {

// A private X server (Xvfb) on a display number it picks itself, for tests that need a real X
// display, open to every local client (tests connect without a cookie). Stopped with the object.
class XvfbServer {
public:
    bool start(int width = 1280, int height = 800, int depth = 24) {
        return process_.start(width, height, depth);
    }
    void stop() { process_.stop(); }
    bool running() const { return process_.running(); }
    // ":N", for DISPLAY or xcb_connect.
    std::string display() const { return process_.display(); }

private:
    XvfbProcess process_{XvfbProcess::Access::open};
};

// The Xvfb servers that are children of a process (a server that was stopped is not listed).
std::vector<pid_t> xvfbChildren(pid_t parent);
// A process's command line, one argument each, and the argument after `flag` (empty when none).
std::vector<std::string> commandLine(pid_t pid);
std::string argAfter(const std::vector<std::string>& args, const std::string& flag);

} // namespace lumivane::testkit
