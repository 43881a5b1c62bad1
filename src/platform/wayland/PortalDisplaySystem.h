#pragma once
#include "platform/KeptDisplaySystem.h"

#include <atomic>
#include <memory>

namespace lumivane {

// The displays of a Wayland desktop whose compositor makes no virtual monitor: the main display
// is the desktop's screen, shared through the desktop portal (capture name kCaptureName), and a
// virtual display can only mirror it. It is made in the main display's mirror set, and an
// arrangement that takes it out (extending) is refused.
class PortalDisplaySystem final : public KeptDisplaySystem {
public:
    static constexpr char kCaptureName[] = "portal:monitor";

    // `main` is the screen's size as this program's windows see it.
    static std::shared_ptr<PortalDisplaySystem> make(const DisplayMode& main);

    std::unique_ptr<VirtualDisplay> createVirtualDisplay(const VirtualDisplayDescriptor& descriptor) override;

protected:
    DisplayError applyArrangement(const std::vector<Record>& proposed) override;
    DisplayError applyMode(DisplayID display, const DisplayMode& mode, const std::string& name) override;

private:
    class Virtual;
    PortalDisplaySystem() = default;
    DisplayID main_ = kNullDirectDisplay;
    std::atomic<bool> toldCannotExtend_{false};
};

} // namespace lumivane
