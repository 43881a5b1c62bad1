#pragma once
#include "platform/linux/XDisplayAccess.h"

#include <optional>
#include <string>
#include <sys/types.h>

namespace lumivane::testkit {

// A private Xorg server with the dummy driver, for tests where outputs, CRTCs and the pointer's
// reach matter: /usr/lib/xorg/Xorg on a display number it picks itself (-displayfd), its config
// and log at absolute paths in a folder of its own, no TCP, an access cookie (this process's own
// connections present it; children get authorityFile() as XAUTHORITY), -noreset. Its first
// output shows a desktop of the given size from the corner. Stopped with the object.
class XorgDummyServer {
public:
    XorgDummyServer() = default;
    ~XorgDummyServer();
    XorgDummyServer(const XorgDummyServer&) = delete;
    XorgDummyServer& operator=(const XorgDummyServer&) = delete;

    // False (with a line on standard error) when Xorg or its dummy driver is missing or the server
    // does not come up within 30 s.
    bool start(int width = 1280, int height = 800);
    void stop();
    // ":N", for DISPLAY or xcb_connect.
    std::string display() const { return display_; }
    std::string authorityFile() const { return authority_ ? authority_->path() : std::string(); }
    pid_t pid() const { return pid_; }

    static constexpr const char* kProgram = "/usr/lib/xorg/Xorg";
    static bool installed();
    // The server probes its outputs, as when a person lists them (xrandr): the dummy driver
    // reports from then on each output that shows a picture as connected, as a desktop's are.
    void probeOutputs() const;

private:
    pid_t pid_ = -1;
    std::string folder_, display_;
    std::optional<XAuthorityFile> authority_;
};

} // namespace lumivane::testkit
