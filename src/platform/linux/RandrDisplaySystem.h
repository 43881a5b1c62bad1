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
// picture is a physical display (the primary one is main), and each virtual display is a surface
// over an area the screen grows by: a spare output with a CRTC, or a monitor (the subclasses).
// Positions are X screen pixels less the main output's corner. Mirroring lays the surface over its
// master's area. Before a surface goes, the windows lying mostly on it are moved to the main
// display. The person may move outputs and surfaces on the X screen themselves (xrandr, the
// desktop's display settings): every change, and a refresh, reads back where they are. A surface
// placed left of or above the person's outputs moves them right or down together, their windows
// with them; when the screen goes back to its former size they go back to its corner. The screen's former
// size is kept under a user-defaults key and in the ownership record on the root window while any surface of
// ours exists, and is put back with the surfaces when the last one goes, when the program ends (SIGTERM too)
// and, after a crash, by the next start.
class RandrDisplaySystem : public KeptDisplaySystem {
public:
    static constexpr const char* kFormerScreenKey = "lumivane.randrFormerScreen";
    // Our surfaces are named "lumivane:<pid>:<display ID>…".
    static constexpr const char* kSurfacePrefix = "lumivane:";

    ~RandrDisplaySystem() override;

    // The display answered with RandR 1.5 or later; otherwise no display is listed and none made.
    bool usable() const { return usable_; }
    // Whether `xDisplay` answers RandR 1.5 or later and its screen can grow by the given room to
    // the right (its largest size allows it).
    static bool hasRoom(const std::string& xDisplay, int roomWidth, int roomHeight);

    std::unique_ptr<VirtualDisplay> createVirtualDisplay(const VirtualDisplayDescriptor& descriptor) override;
    std::string captureDisplayName(DisplayID display) const override;
    // Reads back where the outputs and surfaces are now and announces those that moved.
    void refreshArrangement() override;

protected:
    struct Surface {
        std::string name;
        ScreenRect area;
        double refreshRate = 60;
    };

    // Absent: the X display named by $DISPLAY. `defaults`: the standard domain when null.
    // `kind` names the surfaces in log lines ("monitor", "output").
    RandrDisplaySystem(std::optional<std::string> xDisplay, UserDefaults* defaults, std::string kind);
    // Lists the desktop's outputs and arms the restore at the program's end; the subclass's
    // constructor calls it once it can show surfaces.
    void start();
    // Takes every surface back and puts the screen back; each subclass's destructor calls it
    // (the base's cannot: the surfaces are the subclass's to hide).
    void finish();

    const std::string& display() const { return display_; }

    // Shows a new surface or moves and resizes one (`before`) on the grown screen; empty on
    // success, else what failed, with the surface as it was before.
    virtual std::string showSurface(const RandrScreen& screen, DisplayID id, const Surface& surface,
                                    const Surface* before, const RandrScreen::Size& grown) = 0;
    virtual void hideSurface(const RandrScreen& screen, DisplayID id, const Surface& surface) = 0;
    // Where the surface is on the screen now; none when the screen does not show it as it was shown.
    virtual std::optional<ScreenRect> shownArea(const RandrScreen& screen, DisplayID id,
                                                const Surface& surface) const = 0;
    // The X server that held the surfaces is gone: nothing of them is left to take back.
    virtual void forgetSurfaces() {}

private:
    class Virtual;
    friend class Virtual;
    using Surfaces = std::map<DisplayID, Surface>;

    DisplayError applyMode(DisplayID display, const DisplayMode& mode, const std::string& xDisplay) override;
    DisplayError applyArrangement(const std::vector<Record>& proposed) override;

    void recoverStoredScreen(const RandrScreen& screen);
    void listOutputs(const RandrScreen& screen);
    DisplayID addVirtual(const VirtualDisplayDescriptor& descriptor, std::vector<DisplayMode> modes);
    bool replaceVirtualModes(DisplayID display, std::vector<DisplayMode> modes);
    void removeVirtual(DisplayID display);

    // Makes the screen hold exactly `next` as our surfaces: grows it first, moves the person's
    // outputs where `next` or the former size needs them, sets and removes surfaces, then shrinks
    // it to the former size or what the surfaces need. On failure the screen is left as it was
    // and `reason` says why.
    DisplayError commitLocked(const RandrScreen& screen, Surfaces next, std::string& reason);
    // How far the person's outputs move for `next`: right and down as far as a surface left of or
    // above them needs, and back to the corner when the screen returns to a former size that
    // does not hold them where they are.
    std::pair<int, int> shiftLocked(const Surfaces& next) const;
    // Before a change: rejoins a server that came back, then reads back where everything is.
    void prepareLocked(const RandrScreen& screen);
    // Where the outputs and surfaces are now, into the table; the displays that moved.
    std::vector<DisplayID> readBackLocked(const RandrScreen& screen);
    // After the X connection broke: a server that no longer holds our record is a new one.
    void rejoinLocked(const RandrScreen& screen);
    void restoreLocked();
    void storeFormerLocked(const RandrScreen& screen, const std::optional<RandrScreen::Size>& before);
    int rightEdgeLocked() const;
    ScreenRect mainAreaLocked() const;

    std::string display_;
    UserDefaults& defaults_;
    std::string kind_;
    bool usable_ = false;
    int offsetX_ = 0, offsetY_ = 0; // the main output's corner on the X screen
    bool movable_ = false;          // the person's displays are outputs with CRTCs
    int terminationToken_ = 0;

    mutable std::mutex xMutex_; // before the table's own lock, never inside it
    std::map<DisplayID, RandrScreen::Output> outputs_;
    Surfaces surfaces_;
    std::optional<RandrScreen::Size> former_;
    bool connectionLost_ = false;
    bool ended_ = false; // restored for the program's end: nothing more is made
};

} // namespace lumivane
