#pragma once
#include "platform/DisplaySystem.h"

#include <map>
#include <mutex>

namespace lumivane {

// The arrangement both backends keep for themselves: the display table (order, origins, modes,
// mirror sets), configuration transactions and the announcement of every change. Backends add
// and remove displays and may refuse or carry out a mode change on the real screen. Always owned
// by a shared_ptr: its virtual displays keep it alive.
class KeptDisplaySystem : public DisplaySystem, public std::enable_shared_from_this<KeptDisplaySystem> {
public:
    std::vector<DisplayID> onlineDisplays() const override;
    std::vector<DisplayID> activeDisplays() const override;
    DisplayID mainDisplay() const override;
    DisplayRect bounds(DisplayID display) const override;
    bool isBuiltin(DisplayID display) const override;
    bool isInMirrorSet(DisplayID display) const override;
    DisplayID mirrorsDisplay(DisplayID display) const override;
    std::vector<DisplayMode> allModes(DisplayID display) const override;
    std::optional<DisplayMode> currentMode(DisplayID display) const override;
    DisplayError setDisplayMode(DisplayID display, const DisplayMode& mode) override;
    std::unique_ptr<DisplayConfiguration> beginConfiguration(DisplayError* error) override;
    int addReconfigurationCallback(ReconfigurationCallback callback) override;
    void removeReconfigurationCallback(int token) override;
    std::string captureDisplayName(DisplayID display) const override;

    // Modes a virtual display offers for its settings: each mode in points, and for HiDPI
    // settings first the double-size backing store, then the low-resolution duplicate.
    static std::vector<DisplayMode> modesFor(const VirtualDisplaySettings& settings);
    // A descriptor makes a display only when its maximum pixel size is within the limits.
    static bool acceptsDescriptor(const VirtualDisplayDescriptor& descriptor);
    // Settings apply only with at least one mode and every mode's pixels within the descriptor.
    static bool acceptsSettings(const VirtualDisplaySettings& settings,
                                const VirtualDisplayDescriptor& descriptor);

protected:
    struct Record {
        DisplayID id = 0;
        double x = 0;
        double y = 0;
        std::vector<DisplayMode> modes;
        size_t currentMode = 0;
        DisplayID mirrorOf = kNullDirectDisplay;
        bool builtin = false;
        // The main display; without one the first display that mirrors nothing is main.
        bool preferredMain = false;
        std::string xDisplay;
    };

    // A new display goes to the right of every display, top edges aligned, unless it was
    // `placed` already (its x and y are kept).
    void addDisplay(Record record, bool placed = false);
    void removeDisplay(DisplayID display);
    bool hasDisplay(DisplayID display) const;
    // Replaces a display's modes (the first becomes current) without an announcement.
    void replaceModes(DisplayID display, std::vector<DisplayMode> modes);
    // Puts a display somewhere without an announcement (points may be fractional).
    void place(DisplayID display, double x, double y);
    DisplayID allocateDisplayID();

    // The backend carries out a mode change on the real screen; success keeps the new mode.
    virtual DisplayError applyMode(DisplayID display, const DisplayMode& mode, const std::string& xDisplay);
    // The backend carries out a completed configuration: `proposed` is the whole table with its
    // new origins and mirror sets. An error leaves the table as it was.
    virtual DisplayError applyArrangement(const std::vector<Record>&) { return display_error::success; }
    // The table as it stands.
    std::vector<Record> snapshot() const;
    // Configuration steps may be made to fail (the in-memory backend's scripted faults).
    enum class Step { begin, mirror, origin, complete };
    virtual DisplayError injectedFault(Step) { return display_error::success; }

    void announce(const std::vector<std::pair<DisplayID, uint32_t>>& changes);

private:
    class Configuration;
    friend class Configuration;

    const Record* find(DisplayID display) const;
    Record* find(DisplayID display);
    DisplayID mainLocked() const;
    DisplayID mirrorRootLocked(DisplayID display) const;

    mutable std::mutex mutex_;
    std::vector<Record> displays_;
    DisplayID nextID_ = 1;
    // Completed configurations are carried out one at a time.
    std::mutex arrangeMutex_;
    std::mutex callbackMutex_;
    std::map<int, ReconfigurationCallback> callbacks_;
    int nextToken_ = 1;
};

} // namespace lumivane
