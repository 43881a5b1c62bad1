#pragma once
#include "platform/linux/ScreenRect.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace lumivane {

// One connection to an X server's first screen and the RandR calls the monitor backend makes on
// it. Each call answers on its own (no batching); errors come back as text for the log.
class RandrScreen {
public:
    // The screen's size in pixels and millimetres.
    struct Size {
        int width = 0, height = 0;
        uint32_t mmWidth = 0, mmHeight = 0;
        bool operator==(const Size&) const = default;
    };
    // A connected output that shows a picture (a CRTC with a mode).
    struct Output {
        std::string name;
        ScreenRect area;
        double refreshRate = 60;
        bool primary = false;
    };
    struct Monitor {
        std::string name;
        ScreenRect area;
    };

    explicit RandrScreen(const std::string& display);
    ~RandrScreen();
    RandrScreen(const RandrScreen&) = delete;
    RandrScreen& operator=(const RandrScreen&) = delete;

    bool connected() const;
    // For the calls other RandR helpers make on the same connection.
    xcb_connection_t* connection() const { return c_; }
    uint32_t root() const { return root_; }
    // RandR 1.5 or later: monitors can be set.
    bool hasMonitors() const;
    // The size now (asked of the server, not taken from the connection's set-up).
    std::optional<Size> size() const;
    // The smallest and largest sizes the screen may take, as width and height pairs.
    std::optional<std::pair<Size, Size>> sizeRange() const;
    std::vector<Output> outputs() const;
    std::vector<Monitor> monitors() const;

    // Empty on success, else what the server answered ("BadMatch", "BadValue", ...).
    std::string setSize(const Size& size) const;
    std::string setMonitor(const std::string& name, const ScreenRect& area, const Size& screen) const;
    std::string deleteMonitor(const std::string& name) const;

    // Connector names of panels built into the machine (eDP, LVDS, DSI).
    static bool isBuiltinConnector(const std::string& outputName);

private:
    xcb_connection_t* c_ = nullptr;
    uint32_t root_ = 0;
    Size setupSize_;
};

} // namespace lumivane
