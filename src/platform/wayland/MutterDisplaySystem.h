#pragma once
#include "platform/DisplaySystem.h"
#include "platform/wayland/MutterScreenCastSession.h"

#include <QDBusConnection>

class QTimer;

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lumivane {

// The display system of a GNOME Wayland session. The compositor's arrangement is asked for at start
// and each time its monitors change, never waited for: until the first answer the main display
// has no place or mode, and the answer is told as a change of its mode. The main display is the compositor's
// main monitor, and every other monitor it shows is a display too (an ID each for the run); each virtual
// display is a monitor the compositor makes for a screen cast of its own (RecordVirtual), started when its
// capture starts with the pointer mode the capture wants, since the compositor lists the monitor only once
// its stream is read; it is listed from its settings on, and told added once its monitor is there. A
// virtual display's place goes to the compositor once its monitor is there
// (ApplyMonitorsConfig, for this desktop session only), not waited for either: a place the compositor
// refuses is logged, and the display is told moved back to where it is. A virtual display that mirrors a
// monitor has no monitor of its own: its capture records that monitor.
//
// Capture names: "mutter:virtual:<id>" for a virtual display, "mutter:monitor:<connector>" for a
// monitor of the compositor (the main display, or what a mirroring display shows).
class MutterDisplaySystem final : public DisplaySystem {
public:
    static constexpr DisplayID kMainDisplay = 1;

    explicit MutterDisplaySystem(QDBusConnection bus);
    ~MutterDisplaySystem() override;

    std::unique_ptr<VirtualDisplay> createVirtualDisplay(const VirtualDisplayDescriptor& descriptor) override;
    std::vector<DisplayID> onlineDisplays() const override;
    std::vector<DisplayID> activeDisplays() const override;
    DisplayID mainDisplay() const override { return kMainDisplay; }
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
    // The place of the compositor's monitor on `connector` (a capture name's); empty when it shows none.
    DisplayRect monitorBounds(const QString& connector) const;

    // The screen cast of a virtual display, running or on its way, started (or started again) with
    // `cursor`. Main thread. Null with `error` when the display is unknown or the compositor cannot
    // be asked; a refusal comes later, through the cast's `ended`.
    MutterScreenCastSession* virtualCast(DisplayID display, MutterCursorMode cursor, QString& error);
    // Called with a virtual display's new pixel size while its capture runs (a new mode); the
    // capture sets it, nullptr clears it.
    void setResizeHandler(DisplayID display, std::function<void(int width, int height, double rate)> handler);

    QDBusConnection bus() const { return bus_; }

    struct State;

private:
    class Virtual;
    class Configuration;

    static void askLayout(const std::shared_ptr<State>& state);

    QDBusConnection bus_;
    std::shared_ptr<State> state_;
    std::unique_ptr<QTimer> monitorsChanged_;
};

// A parsed capture name of the Mutter backends.
struct MutterCaptureTarget {
    enum class Kind { virtualDisplay, monitor } kind = Kind::monitor;
    DisplayID display = 0;
    QString connector;
    static std::optional<MutterCaptureTarget> parse(const std::string& name);
};

} // namespace lumivane
