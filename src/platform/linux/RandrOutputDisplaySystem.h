#pragma once
#include "platform/linux/RandrDisplaySystem.h"
#include "platform/linux/RandrOutputs.h"

#include <map>

namespace lumivane {

// Virtual displays as spare outputs: an output with no sink (a disconnected connector, the intel
// driver's VIRTUAL outputs, the dummy driver's DUMMY1…) is given a mode of the receiver's size and
// rate (CVT reduced blanking) and a free CRTC shows it where the arrangement puts it. It is a real
// output: the pointer enters it, and the window manager sees a monitor there where windows move
// and maximise. When it goes, the CRTC is turned off and the mode taken back and destroyed. The
// output and mode are in the ownership record with this run's pid.
class RandrOutputDisplaySystem final : public RandrDisplaySystem {
public:
    // Our modes are named "lumivane:<pid>:<display ID>:<width>x<height>:<serial>".
    explicit RandrOutputDisplaySystem(std::optional<std::string> xDisplay = std::nullopt,
                                      UserDefaults* defaults = nullptr);
    ~RandrOutputDisplaySystem() override;

    // RandR 1.5, room to grow by and a spare output with a free CRTC.
    static bool suits(const std::string& xDisplay, int roomWidth, int roomHeight);

    // The output that shows a virtual display; empty for any other display.
    std::string outputOf(DisplayID display) const;

private:
    struct Held {
        RandrOutputs::Spare spare;
        uint32_t mode = 0;
        std::string modeName;
    };

    std::string showSurface(const RandrScreen& screen, DisplayID id, const Surface& surface,
                            const Surface* before, const RandrScreen::Size& grown) override;
    void hideSurface(const RandrScreen& screen, DisplayID id, const Surface& surface) override;
    std::optional<ScreenRect> shownArea(const RandrScreen& screen, DisplayID id,
                                        const Surface& surface) const override;
    void forgetSurfaces() override;

    mutable std::mutex heldMutex_;
    std::map<DisplayID, Held> held_;
    unsigned serial_ = 0;
};

} // namespace lumivane
