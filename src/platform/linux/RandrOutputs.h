#pragma once
#include "platform/linux/CvtMode.h"
#include "platform/linux/ScreenRect.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace lumivane {

class RandrScreen;

// The output, CRTC and mode calls of the spare-output backend, on one RandrScreen's connection.
// Errors come back as text for the log (empty on success).
class RandrOutputs {
public:
    // An output no picture goes to, with a CRTC nothing uses that can drive it.
    struct Spare {
        std::string name;
        uint32_t output = 0;
        uint32_t crtc = 0;
    };

    explicit RandrOutputs(const RandrScreen& screen);

    // Outputs with no sink (disconnected connectors) or made for this (VIRTUAL…, DUMMY…) that show
    // nothing, each with a free CRTC not in `taken`, in the server's order.
    std::vector<Spare> spares(const std::set<uint32_t>& taken = {}) const;

    // A new mode of these timings; 0 when the server refuses it (`failed` says why).
    uint32_t createMode(const std::string& name, const CvtTiming& timing, std::string& failed) const;
    std::string addOutputMode(uint32_t output, uint32_t mode) const;
    // The CRTC shows `mode` on `output` at x, y of the screen.
    std::string showOn(uint32_t crtc, uint32_t output, uint32_t mode, int x, int y) const;
    std::string turnOff(uint32_t crtc) const;
    // The output named `outputName` shows what it shows at x, y of the screen instead.
    std::string moveOutput(const std::string& outputName, int x, int y) const;
    // Takes the mode from the output and destroys it.
    std::string dropMode(uint32_t output, uint32_t mode) const;

    // Undoes what a run left on an output by name: its CRTC off when it shows the mode named
    // `modeName`, that mode taken from the output and destroyed. Lines for the log.
    std::vector<std::string> release(const std::string& outputName, const std::string& modeName) const;
    // Where on the screen the output named `outputName` shows the mode named `modeName`; none
    // when it shows nothing or another mode.
    std::optional<ScreenRect> shownArea(const std::string& outputName, const std::string& modeName) const;

    // Every mode the server knows, with its name.
    std::vector<std::pair<uint32_t, std::string>> modes() const;
    // Names of the modes whose name starts with `prefix`.
    std::vector<std::string> modeNamesStarting(const std::string& prefix) const;
    std::optional<uint32_t> outputNamed(const std::string& name) const;
    std::optional<uint32_t> modeNamed(const std::string& name) const;

private:
    xcb_connection_t* c_;
    uint32_t root_;
};

} // namespace lumivane
