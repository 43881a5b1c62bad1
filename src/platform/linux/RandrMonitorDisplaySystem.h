#pragma once
#include "platform/KeptDisplaySystem.h"
#include "platform/linux/RandrScreen.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace lumivane {

class UserDefaults;

// Displays on the person's own X screen (RandR 1.5 or later): each connected output that shows a
// picture is a physical display (the primary one is main), and each virtual display is a RandR
// monitor over an area the screen grows by, where the window manager places and moves windows.
// The X server keeps the pointer on the outputs that show a picture (it clamps motion and warps
// alike to their CRTCs), so the person's own pointer does not enter such a monitor. Positions are X screen pixels less the main output's corner. Mirroring lays the monitor over
// its master's area. The screen's former size is kept under a user-defaults key while any
// monitor of ours exists, and is put back with its monitors when the last one goes, when the
// program ends (SIGTERM too) and, after a crash, by the next start.
class RandrMonitorDisplaySystem final : public KeptDisplaySystem {
public:
    static constexpr const char* kFormerScreenKey = "lumivane.randrFormerScreen";
    // Our monitors are named "lumivane:<pid>:<display ID>:<descriptor name>".
    static constexpr const char* kMonitorPrefix = "lumivane:";

    // Absent: the X display named by $DISPLAY. `defaults`: the standard domain when null.
    explicit RandrMonitorDisplaySystem(std::optional<std::string> xDisplay = std::nullopt,
                                       UserDefaults* defaults = nullptr);
    ~RandrMonitorDisplaySystem() override;

    // The display answered with RandR 1.5 or later; otherwise no display is listed and none made.
    bool usable() const { return usable_; }
    // Whether `xDisplay` answers RandR 1.5 or later and its screen can grow by the given room to
    // the right (its largest size allows it).
    static bool suits(const std::string& xDisplay, int roomWidth, int roomHeight);

    std::unique_ptr<VirtualDisplay> createVirtualDisplay(const VirtualDisplayDescriptor& descriptor) override;
    std::string captureDisplayName(DisplayID display) const override;

private:
    class Virtual;
    friend class Virtual;
    struct Monitor {
        std::string name;
        ScreenRect area;
    };
    using Monitors = std::map<DisplayID, Monitor>;

    DisplayError applyMode(DisplayID display, const DisplayMode& mode, const std::string& xDisplay) override;
    DisplayError applyArrangement(const std::vector<Record>& proposed) override;

    void recoverAfterCrash(const RandrScreen& screen);
    void listOutputs(const RandrScreen& screen);
    DisplayID addVirtual(const VirtualDisplayDescriptor& descriptor, std::vector<DisplayMode> modes);
    bool replaceVirtualModes(DisplayID display, std::vector<DisplayMode> modes);
    void removeVirtual(DisplayID display);

    // Makes the screen hold exactly `next` as our monitors: grows it first, sets and removes
    // monitors, then shrinks it to the former size or what the monitors need. On failure the
    // screen is left as it was and `reason` says why.
    DisplayError commitLocked(const Monitors& next, std::string& reason);
    void restoreLocked();
    void storeFormerLocked();
    int rightEdgeLocked() const;

    std::string display_;
    UserDefaults& defaults_;
    bool usable_ = false;
    int offsetX_ = 0, offsetY_ = 0; // the main output's corner on the X screen
    int terminationToken_ = 0;

    mutable std::mutex xMutex_; // before the table's own lock, never inside it
    std::map<DisplayID, ScreenRect> outputs_;
    Monitors monitors_;
    std::optional<RandrScreen::Size> former_;
    bool ended_ = false; // restored for the program's end: nothing more is made
};

} // namespace lumivane
