#pragma once
/*
 * The display-system stand-in: display IDs, the online and active lists, the main display,
 * bounds, display modes, mirror sets, configuration transactions, reconfiguration callbacks and
 * virtual displays made from a descriptor. The arrangement (origins, mirror sets, modes) is kept
 * by the stand-in and announced through the reconfiguration callbacks with the change bits below.
 */
#include "platform/DisplayGeometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumivane {

using DisplayID = uint32_t;
// Names no display: "not mirrored" in a mirror call, "none" everywhere else.
inline constexpr DisplayID kNullDirectDisplay = 0;

// Result codes of display calls, 0 for success (logged as numbers).
using DisplayError = int32_t;
namespace display_error {
inline constexpr DisplayError success = 0;
inline constexpr DisplayError failure = 1000;
inline constexpr DisplayError illegalArgument = 1001;
inline constexpr DisplayError cannotComplete = 1004;
inline constexpr DisplayError rangeCheck = 1007;
inline constexpr DisplayError noneAvailable = 1011;
} // namespace display_error

// Change summary bits of a reconfiguration notice. Every change is announced twice: once with
// the begin bit alone, then with the bits of what changed.
enum DisplayChangeFlag : uint32_t {
    kDisplayBeginConfigurationFlag = 1u << 0,
    kDisplayMovedFlag = 1u << 1,
    kDisplaySetMainFlag = 1u << 2,
    kDisplaySetModeFlag = 1u << 3,
    kDisplayAddFlag = 1u << 4,
    kDisplayRemoveFlag = 1u << 5,
    kDisplayEnabledFlag = 1u << 8,
    kDisplayDisabledFlag = 1u << 9,
    kDisplayMirrorFlag = 1u << 10,
    kDisplayUnMirrorFlag = 1u << 11,
    kDisplayDesktopShapeChangedFlag = 1u << 12,
};

// A display mode: its size in points (the desktop's size) and in pixels (the backing store).
struct DisplayMode {
    int64_t width = 0;
    int64_t height = 0;
    int64_t pixelWidth = 0;
    int64_t pixelHeight = 0;
    double refreshRate = 0;
    bool operator==(const DisplayMode&) const = default;
};

// The largest virtual display the stand-in makes: each side and the whole surface are bounded,
// whatever a receiver asks for (8K UHD in pixels).
inline constexpr int64_t kMaxVirtualDisplaySide = 8192;
inline constexpr int64_t kMaxVirtualDisplayPixels = int64_t{7680} * 4320;

struct VirtualDisplayDescriptor {
    std::string name;
    uint32_t vendorID = 0;
    uint32_t productID = 0;
    uint32_t serialNum = 0;
    uint32_t serialNumber = 0;
    uint32_t maxPixelsWide = 0;
    uint32_t maxPixelsHigh = 0;
    std::pair<double, double> whitePoint{};
    std::pair<double, double> redPrimary{};
    std::pair<double, double> greenPrimary{};
    std::pair<double, double> bluePrimary{};
    std::pair<double, double> sizeInMillimeters{};
};

// One mode offered by a virtual display, in points.
struct VirtualDisplayMode {
    uint32_t width = 0;
    uint32_t height = 0;
    double refreshRate = 0;
    // Absent for a size of 0, a side above the limit or a rate that is not a finite positive number.
    static std::optional<VirtualDisplayMode> make(uint32_t width, uint32_t height, double refreshRate);
};

struct VirtualDisplaySettings {
    bool hiDPI = false;
    std::vector<VirtualDisplayMode> modes;
};

// A virtual display: it exists (and has a display ID) once settings were applied; destroying the
// object removes the display from the system.
class VirtualDisplay {
public:
    virtual ~VirtualDisplay() = default;
    virtual bool applySettings(const VirtualDisplaySettings& settings) = 0;
    // The same without making the main thread wait for the display to come up: called on the
    // main thread, `done` runs there too, unless this object is destroyed first. By default the
    // settings are applied at once.
    virtual void applySettingsAsync(const VirtualDisplaySettings& settings, std::function<void(bool)> done) {
        done(applySettings(settings));
    }
    // 0 until settings were applied.
    virtual DisplayID displayID() const = 0;
    virtual const VirtualDisplayDescriptor& descriptor() const = 0;
    // The X display (":N") that is this virtual display's screen; empty on backends without one.
    virtual std::string xDisplayName() const { return {}; }
};

enum class DisplayConfigureOption { forAppOnly = 0, forSession = 1, permanently = 2 };

// One open configuration: changes are collected and applied together by complete(); dropping an
// open configuration cancels it.
class DisplayConfiguration {
public:
    virtual ~DisplayConfiguration() = default;
    // `master` kNullDirectDisplay takes the display out of its mirror set.
    virtual DisplayError configureMirror(DisplayID display, DisplayID master) = 0;
    virtual DisplayError configureOrigin(DisplayID display, int32_t x, int32_t y) = 0;
    virtual DisplayError complete(DisplayConfigureOption option) = 0;
    virtual DisplayError cancel() = 0;
};

// What a person can do with the virtual displays of a backend: the pointer goes there as onto
// any screen; only windows go there (the window manager's keys move them, the pointer cannot
// enter); or it is a separate desktop of its own that this computer's windows never reach.
enum class VirtualDisplayReach { pointerEnters, windowsOnly, separateDesktop };

class DisplaySystem {
public:
    using ReconfigurationCallback = std::function<void(DisplayID display, uint32_t flags)>;

    virtual ~DisplaySystem() = default;

    // Absent when the descriptor cannot make a display (sizes of 0 or beyond the limits).
    virtual std::unique_ptr<VirtualDisplay>
    createVirtualDisplay(const VirtualDisplayDescriptor& descriptor) = 0;

    // In system order; empty when there is none.
    virtual std::vector<DisplayID> onlineDisplays() const = 0;
    // Online displays that draw their own picture (mirroring displays show their master's).
    virtual std::vector<DisplayID> activeDisplays() const = 0;
    virtual DisplayID mainDisplay() const = 0;
    // Empty rectangle for an unknown display.
    virtual DisplayRect bounds(DisplayID display) const = 0;
    virtual bool isBuiltin(DisplayID display) const = 0;
    virtual bool isInMirrorSet(DisplayID display) const = 0;
    // The display this one mirrors, kNullDirectDisplay when none.
    virtual DisplayID mirrorsDisplay(DisplayID display) const = 0;

    // Every mode, low-resolution duplicates of HiDPI modes included, in the system's order.
    virtual std::vector<DisplayMode> allModes(DisplayID display) const = 0;
    virtual std::optional<DisplayMode> currentMode(DisplayID display) const = 0;
    virtual DisplayError setDisplayMode(DisplayID display, const DisplayMode& mode) = 0;

    // Absent with `error` set when no configuration can be opened.
    virtual std::unique_ptr<DisplayConfiguration> beginConfiguration(DisplayError* error) = 0;

    // Callbacks run on the thread that made the change; a handler that needs the main thread hops
    // there itself. Returns a token (0 when the callback could not be registered).
    virtual int addReconfigurationCallback(ReconfigurationCallback callback) = 0;
    virtual void removeReconfigurationCallback(int token) = 0;

    // The X display whose pixels show this display now: its own screen, or the screen of the
    // display it mirrors. Empty when the display has no X screen (in-memory backend).
    virtual std::string captureDisplayName(DisplayID display) const = 0;

    // Reads the arrangement again where the desktop can change it without telling the program
    // (the person's own arranging on an X screen), announcing what moved. Kept tables do nothing.
    virtual void refreshArrangement() {}

    virtual VirtualDisplayReach virtualDisplayReach() const { return VirtualDisplayReach::pointerEnters; }

    // The process-wide display system: made at first use by the installed backend
    // (PlatformBackends.h) unless a test or the program set another.
    static std::shared_ptr<DisplaySystem> current();
    // Returns the previous one; nullptr brings the installed backend back on the next use.
    static std::shared_ptr<DisplaySystem> setCurrent(std::shared_ptr<DisplaySystem> displays);
};

} // namespace lumivane
