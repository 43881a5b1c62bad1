#pragma once
#include "platform/ViewerWindows.h"

struct xcb_connection_t;

namespace lumivane {

// Processes from /proc; windows from the window manager's client list (EWMH) on the X display
// `display` ($DISPLAY when empty), their owners from _NET_WM_PID. The connection is kept and made
// again after the server closed it.
class X11ViewerWindows final : public ViewerWindows {
public:
    explicit X11ViewerWindows(std::string display = {}, std::string procRoot = "/proc");
    ~X11ViewerWindows() override;

    std::set<pid_t> running(const std::vector<std::string>& programs) override;
    std::optional<std::vector<std::string>> titles(const std::set<pid_t>& processes) override;

private:
    bool connect();

    std::string display_;
    std::string procRoot_;
    xcb_connection_t* c_ = nullptr;
};

} // namespace lumivane
