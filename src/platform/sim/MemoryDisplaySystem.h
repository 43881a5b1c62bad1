#pragma once
#include "platform/Clock.h"
#include "platform/KeptDisplaySystem.h"

#include <map>
#include <set>

namespace lumivane {

// In-memory displays for tests (main thread only): scripted physical displays, virtual displays whose modes
// or online state arrive after a delay on the given clock, and scripted failures of each step.
class MemoryDisplaySystem final : public KeptDisplaySystem {
public:
    enum class Fault { createVirtualDisplay, applySettings, setDisplayMode, begin, mirror, origin, complete };

    explicit MemoryDisplaySystem(Clock& clock = Clock::system()) : clock_(clock) {}

    // A physical display; its first mode is current. The first one added is main unless another
    // is made main.
    DisplayID addPhysicalDisplay(std::vector<DisplayMode> modes, bool builtin = false, bool main = false);
    void removePhysicalDisplay(DisplayID display) {
        offline_.erase(display);
        removeDisplay(display);
    }
    // Takes a display offline (it stays in the table, out of the online and active lists, and
    // is main no longer) or brings it back, announced as a removal or an addition.
    void setDisplayOnline(DisplayID display, bool online);
    // Where the person dragged a display to (points may be fractional).
    void setOrigin(DisplayID display, double x, double y) { place(display, x, y); }

    void setNextVirtualDisplayID(DisplayID display) { nextVirtualID_ = display; }
    // A virtual display lists no mode, or is not online, until this long after its settings.
    void setVirtualModesDelay(Nanos delay) { modesDelay_ = delay; }
    void setVirtualOnlineDelay(Nanos delay) { onlineDelay_ = delay; }
    // Modes listed by every virtual display from now on in place of those of its settings.
    void setVirtualModesOverride(std::optional<std::vector<DisplayMode>> modes) {
        modesOverride_ = std::move(modes);
    }

    // The next `count` calls of the step fail with `error`; a count below 0 fails every call.
    void failNext(Fault fault, int count = 1, DisplayError error = display_error::failure);

    size_t liveVirtualDisplays() const;
    int setModeCalls() const { return setModeCalls_; }
    const std::vector<VirtualDisplayDescriptor>& descriptors() const { return descriptors_; }
    const std::vector<VirtualDisplaySettings>& appliedSettings() const { return settings_; }

    std::unique_ptr<VirtualDisplay> createVirtualDisplay(const VirtualDisplayDescriptor& descriptor) override;
    std::vector<DisplayID> onlineDisplays() const override;
    std::vector<DisplayID> activeDisplays() const override;
    DisplayID mainDisplay() const override;
    std::vector<DisplayMode> allModes(DisplayID display) const override;
    DisplayError setDisplayMode(DisplayID display, const DisplayMode& mode) override;

private:
    class Virtual;
    friend class Virtual;

    DisplayError take(Fault fault);
    DisplayError injectedFault(Step step) override;
    bool applySettingsOf(Virtual& display, const VirtualDisplaySettings& settings);
    void removeVirtual(DisplayID display);

    Clock& clock_;
    DisplayID nextVirtualID_ = 0;
    Nanos modesDelay_{0};
    Nanos onlineDelay_{0};
    std::optional<std::vector<DisplayMode>> modesOverride_;
    struct Pending {
        int count = 0;
        DisplayError error = display_error::failure;
    };
    std::map<Fault, Pending> faults_;
    // Virtual display ID → uptime at which its modes, and its online state, become visible.
    std::map<DisplayID, std::pair<Nanos, Nanos>> virtualReadyAt_;
    std::set<DisplayID> offline_;
    int setModeCalls_ = 0;
    std::vector<VirtualDisplayDescriptor> descriptors_;
    std::vector<VirtualDisplaySettings> settings_;
};

} // namespace lumivane
