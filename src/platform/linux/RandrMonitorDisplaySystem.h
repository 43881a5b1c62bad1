#pragma once
#include "platform/linux/RandrDisplaySystem.h"

namespace lumivane {

// Virtual displays as RandR monitors over grown screen area, where no output has a CRTC to
// spare. The window manager places and moves windows onto such a monitor, but the X server keeps
// the pointer on the outputs that show a picture (it clamps motion and warps alike to their
// CRTCs), so the person's own pointer does not enter it.
class RandrMonitorDisplaySystem final : public RandrDisplaySystem {
public:
    // Our monitors are named "lumivane:<pid>:<display ID>:<descriptor name>".
    static constexpr const char* kMonitorPrefix = kSurfacePrefix;

    explicit RandrMonitorDisplaySystem(std::optional<std::string> xDisplay = std::nullopt,
                                       UserDefaults* defaults = nullptr);
    ~RandrMonitorDisplaySystem() override;

    VirtualDisplayReach virtualDisplayReach() const override { return VirtualDisplayReach::windowsOnly; }

    // RandR 1.5 and room to grow by.
    static bool suits(const std::string& xDisplay, int roomWidth, int roomHeight) {
        return hasRoom(xDisplay, roomWidth, roomHeight);
    }

private:
    std::string showSurface(const RandrScreen& screen, DisplayID id, const Surface& surface,
                            const Surface* before, const RandrScreen::Size& grown) override;
    void hideSurface(const RandrScreen& screen, DisplayID id, const Surface& surface) override;
    std::optional<ScreenRect> shownArea(const RandrScreen& screen, DisplayID id,
                                        const Surface& surface) const override;
};

} // namespace lumivane
