#pragma once
// What the parts of the Mutter display system share: the state behind it (the compositor's
// arrangement as last read, the virtual displays and their casts, who listens) and the small
// rules its files have in common. Only MutterDisplaySystem*.cpp include it.
#include "platform/wayland/MutterDisplayConfig.h"
#include "platform/wayland/MutterDisplaySystem.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace lumivane {

inline DisplayMode modeOf(int64_t width, int64_t height, int64_t pixelWidth, int64_t pixelHeight,
                          double rate) {
    return DisplayMode{width, height, pixelWidth, pixelHeight, rate};
}

inline DisplayRect placeOf(const MutterMonitor& monitor) {
    return {double(monitor.x), double(monitor.y), double(monitor.logicalWidth),
            double(monitor.logicalHeight)};
}

inline bool modeFits(const DisplayMode& mode) {
    return mode.width > 0 && mode.height > 0 && mode.pixelWidth > 0 && mode.pixelHeight > 0 &&
           mode.pixelWidth <= kMaxVirtualDisplaySide && mode.pixelHeight <= kMaxVirtualDisplaySide &&
           mode.pixelWidth * mode.pixelHeight <= kMaxVirtualDisplayPixels;
}

struct MutterDisplaySystem::State : std::enable_shared_from_this<MutterDisplaySystem::State> {
    explicit State(QDBusConnection b) : bus(std::move(b)) {}

    struct Record {
        DisplayMode mode;
        DisplayRect bounds;
        DisplayID mirrors = kNullDirectDisplay;
        std::function<void(int, int, double)> resize;
        // The compositor's monitor that shows it, once its cast's monitor appeared; while its cast
        // waits for one, the screen-cast monitors that were there before (connector and serial).
        QString connector;
        bool castWaiting = false;
        std::set<QString> castMonitorsBefore;
        // The place asked for it, still to be sent to the compositor once its monitor is there.
        std::optional<std::pair<int, int>> pendingOrigin;
        // The compositor showed a monitor for it: told as added then, not before.
        bool shown = false;
    };

    QDBusConnection bus;
    mutable std::mutex mutex;
    std::map<DisplayID, Record> virtuals;
    DisplayID nextID = kMainDisplay + 1;
    // The compositor's arrangement as last read: asked for at start and again once the compositor
    // says its monitors changed, never waited for (the getters, and input with every move, give
    // what was last read), kept as it was when it does not answer. One question at a time: a
    // change told while one is out asks again once it is answered. Monitors other than the main
    // one keep one ID each for the run.
    MutterLayout layout;
    bool asking = false;
    bool askAgain = false;
    // The last question went unanswered and was logged: said once until an answer comes.
    bool unansweredLogged = false;
    // A place sent to the compositor and not answered yet: one at a time, since each needs the
    // serial of the arrangement the last one made.
    bool applying = false;
    // What the compositor's answers are taken on (the display system's own object): main thread.
    QPointer<QObject> context;
    std::map<QString, DisplayID> monitorIDs;
    // Monitors of our casts that ended (connector and serial): never listed as another's while
    // the compositor takes them away.
    std::set<QString> endedCastMonitors;

    // Main thread only: the virtual displays' screen casts and the pointer mode each was made with.
    std::map<DisplayID, std::unique_ptr<MutterScreenCastSession>> casts;
    std::map<DisplayID, MutterCursorMode> cursors;

    std::mutex callbacksMutex;
    std::map<int, ReconfigurationCallback> callbacks;
    int nextCallback = 1;

    static QString castMonitorKey(const MutterMonitor& monitor);

    // Takes an answer to the question for the arrangement: gives each virtual display whose cast
    // waits the screen-cast monitor that came after its cast started. Returns the virtual displays
    // the compositor shows for the first time. Under `mutex`.
    std::vector<DisplayID> take(MutterLayout read);

    // Under `mutex`.
    void claimCastMonitors();

    // Under `mutex`: whether a virtual display of ours is shown by `monitor`.
    bool ownMonitor(const MutterMonitor& monitor) const;

    // Under `mutex`: the compositor's monitor that is `display` (main or other), null for a virtual
    // display or an unknown one.
    const MutterMonitor* compositorMonitor(DisplayID display) const;

    // Under `mutex`: the ID of the monitor on `connector` as this system lists it.
    DisplayID idOf(const QString& connector) const;

    // Under `mutex`: the compositor's monitors this system lists, main first, in the compositor's
    // order; with `activeOnly`, without those that mirror another in the same logical monitor.
    std::vector<DisplayID> compositorDisplays(bool activeOnly) const;

    // Under `mutex`: the monitor that `monitor` mirrors (the first one of its logical monitor).
    DisplayID mirroredBy(const MutterMonitor& monitor) const;

    // The compositor's main monitor, as last read.
    MutterMonitor mainMonitor();

    // Under `mutex`: where each display listed now lies in the desktop, and its size there.
    std::map<DisplayID, DisplayRect> places() const;

    // Right of every monitor and virtual display already there.
    double nextX() const;

    void announce(DisplayID display, uint32_t flags);

    void stopCast(DisplayID display);

    // Sends `display`'s place to the compositor when its monitor is there, without waiting for its
    // answer: the place counts from now on, and one the compositor refuses is logged and told as a
    // move back to where the compositor keeps it. False with `error` only when there is nothing to
    // send (no layout with it in); true too when there is no monitor to place yet, or the
    // arrangement is being asked for, or another place is out (the place goes after its answer).
    // Main thread.
    bool place(DisplayID display, int x, int y, QString& error);

    // The compositor's answer to a place sent for `display`. The arrangement is asked for again
    // either way: the serial a next place needs changed with a place taken, and a place asked
    // meanwhile waits for it. Main thread.
    void placeAnswered(DisplayID display, int x, int y, bool applied, const QString& refusal);

    void setApplying(bool out);

    // Under `mutex`: a virtual display back where the compositor shows its monitor.
    void restorePlace(Record& record) const;

    // Sends the places asked before their monitors were there, now that they are.
    std::vector<DisplayID> placeWaitingDisplays();

    static void logRefusal(DisplayID display, int x, int y, const QString& reason);
};

} // namespace lumivane
