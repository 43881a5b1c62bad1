#pragma once
#include "platform/KeptDisplaySystem.h"

#include <optional>
#include <string>

namespace lumivane {

// Linux displays: the main display is the X screen of the given X display ($DISPLAY by default)
// when one answers; every virtual display is its own Xvfb server whose screen is sized to the
// display's largest mode, and a mode change resizes that screen through RandR. Origins and
// mirror sets are kept here; a mirroring display shows (and is captured from) its master's screen.
class XvfbDisplaySystem final : public KeptDisplaySystem {
public:
    // Absent: the X display named by $DISPLAY, if any. An empty name: no main display.
    explicit XvfbDisplaySystem(std::optional<std::string> mainXDisplay = std::nullopt);

    std::unique_ptr<VirtualDisplay> createVirtualDisplay(const VirtualDisplayDescriptor& descriptor) override;
    VirtualDisplayReach virtualDisplayReach() const override { return VirtualDisplayReach::separateDesktop; }

private:
    class Virtual;
    friend class Virtual;

    DisplayError applyMode(DisplayID display, const DisplayMode& mode, const std::string& xDisplay) override;
    void addMainDisplay(const std::string& xDisplay);

    DisplayID mainID_ = kNullDirectDisplay;
};

} // namespace lumivane
