#pragma once
#include "platform/ScreenCapture.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace lumivane::bench {

// A headless GNOME compositor (private bus, PipeWire, WirePlumber) whose virtual monitor of the
// given size is read over PipeWire by the project's capture, while a Wayland painter (this program
// started again with `painterArguments`) plays full screen on that monitor. One per size; ends
// everything it started when destroyed. Main thread, with a QCoreApplication.
class VirtualMonitorSource {
public:
    VirtualMonitorSource();
    ~VirtualMonitorSource();

    // Starts the compositor and the painter; false with `error`.
    bool start(const std::string& self, const std::vector<std::string>& painterArguments, std::string& error);
    // Makes the monitor (its size is the configuration's) and its capture; once `ready()` says so,
    // the painting shows in its pictures.
    std::unique_ptr<ScreenCaptureStream> makeStream(const ScreenCaptureConfiguration& configuration,
                                                    ScreenCaptureOutput output, std::string& error);
    // Makes the monitor with the pointer drawn in or as metadata, for a reader of its node's own.
    std::optional<uint32_t> makeNode(bool showsCursor, std::string& error);
    // Waits (at most `seconds`) for the painter's window to cover the new monitor.
    bool ready(double seconds);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

} // namespace lumivane::bench
