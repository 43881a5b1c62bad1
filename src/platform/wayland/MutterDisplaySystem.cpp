#include "platform/wayland/MutterDisplaySystem.h"

#include "platform/KeptDisplaySystem.h"
#include "platform/wayland/MutterDisplayConfig.h"

#include "platform/UnifiedLog.h"
#include "platform/wayland/MutterMonitorPlacement.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <utility>

namespace lumivane {

namespace {

constexpr char kVirtualPrefix[] = "mutter:virtual:";
constexpr char kMonitorPrefix[] = "mutter:monitor:";

DisplayMode modeOf(int64_t width, int64_t height, int64_t pixelWidth, int64_t pixelHeight, double rate) {
    return DisplayMode{width, height, pixelWidth, pixelHeight, rate};
}

DisplayRect placeOf(const MutterMonitor& monitor) {
    return {double(monitor.x), double(monitor.y), double(monitor.logicalWidth),
            double(monitor.logicalHeight)};
}

bool modeFits(const DisplayMode& mode) {
    return mode.width > 0 && mode.height > 0 && mode.pixelWidth > 0 && mode.pixelHeight > 0 &&
           mode.pixelWidth <= kMaxVirtualDisplaySide && mode.pixelHeight <= kMaxVirtualDisplaySide &&
           mode.pixelWidth * mode.pixelHeight <= kMaxVirtualDisplayPixels;
}

} // namespace

std::optional<MutterCaptureTarget> MutterCaptureTarget::parse(const std::string& name) {
    const auto text = QString::fromStdString(name);
    MutterCaptureTarget target;
    if (text.startsWith(kVirtualPrefix)) {
        bool ok = false;
        target.kind = Kind::virtualDisplay;
        target.display = text.mid(int(sizeof kVirtualPrefix) - 1).toUInt(&ok);
        if (!ok || target.display == 0) return std::nullopt;
        return target;
    }
    if (text.startsWith(kMonitorPrefix)) {
        target.kind = Kind::monitor;
        target.connector = text.mid(int(sizeof kMonitorPrefix) - 1);
        if (target.connector.isEmpty()) return std::nullopt;
        return target;
    }
    return std::nullopt;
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

    static QString castMonitorKey(const MutterMonitor& monitor) {
        return monitor.connector + ' ' + monitor.serial;
    }

    // Takes an answer to the question for the arrangement: gives each virtual display whose cast
    // waits the screen-cast monitor that came after its cast started. Returns the virtual displays
    // the compositor shows for the first time. Under `mutex`.
    std::vector<DisplayID> take(MutterLayout read) {
        layout = std::move(read);
        claimCastMonitors();
        std::vector<DisplayID> shownNow;
        for (auto& [id, record] : virtuals)
            if (!record.shown && !record.connector.isEmpty()) {
                record.shown = true;
                shownNow.push_back(id);
            }
        // The compositor has the last word on where a shown virtual display is (a person may move
        // it in the desktop's settings), unless a place of ours is still to be sent.
        for (auto& [id, record] : virtuals)
            if (const auto* monitor = layout.monitor(record.connector);
                monitor && monitor->logicalIndex >= 0 && !record.pendingOrigin) {
                record.bounds.x = monitor->x;
                record.bounds.y = monitor->y;
            }
        const auto main = mutterMainConnector(layout.monitors);
        for (const auto& monitor : layout.monitors)
            if (monitor.connector != main && !monitorIDs.count(monitor.connector) && !ownMonitor(monitor) &&
                !endedCastMonitors.count(castMonitorKey(monitor)))
                monitorIDs.emplace(monitor.connector, nextID++);
        return shownNow;
    }

    // Under `mutex`.
    void claimCastMonitors() {
        for (auto& [id, record] : virtuals) {
            if (!record.castWaiting) continue;
            for (const auto& monitor : layout.monitors) {
                if (!isScreenCastMonitor(monitor) ||
                    record.castMonitorsBefore.count(castMonitorKey(monitor)) || ownMonitor(monitor))
                    continue;
                record.connector = monitor.connector;
                record.castWaiting = false;
                break;
            }
        }
    }

    // Under `mutex`: whether a virtual display of ours is shown by `monitor`.
    bool ownMonitor(const MutterMonitor& monitor) const {
        return std::any_of(virtuals.begin(), virtuals.end(),
                           [&](const auto& entry) { return entry.second.connector == monitor.connector; });
    }

    // Under `mutex`: the compositor's monitor that is `display` (main or other), null for a virtual
    // display or an unknown one.
    const MutterMonitor* compositorMonitor(DisplayID display) const {
        if (display == kMainDisplay) return layout.monitor(mutterMainConnector(layout.monitors));
        for (const auto& [connector, id] : monitorIDs)
            if (id == display) {
                const auto* monitor = layout.monitor(connector);
                return monitor && monitor->logicalIndex >= 0 ? monitor : nullptr;
            }
        return nullptr;
    }

    // Under `mutex`: the ID of the monitor on `connector` as this system lists it.
    DisplayID idOf(const QString& connector) const {
        if (connector == mutterMainConnector(layout.monitors)) return kMainDisplay;
        auto it = monitorIDs.find(connector);
        return it == monitorIDs.end() ? kNullDirectDisplay : it->second;
    }

    // Under `mutex`: the compositor's monitors this system lists, main first, in the compositor's
    // order; with `activeOnly`, without those that mirror another in the same logical monitor.
    std::vector<DisplayID> compositorDisplays(bool activeOnly) const {
        std::vector<DisplayID> ids{kMainDisplay};
        for (const auto& monitor : layout.monitors) {
            if (monitor.logicalIndex < 0 || ownMonitor(monitor)) continue;
            if (activeOnly && mirroredBy(monitor) != kNullDirectDisplay) continue;
            const DisplayID id = idOf(monitor.connector);
            if (id != kMainDisplay && id != kNullDirectDisplay) ids.push_back(id);
        }
        return ids;
    }

    // Under `mutex`: the monitor that `monitor` mirrors (the first one of its logical monitor).
    DisplayID mirroredBy(const MutterMonitor& monitor) const {
        if (monitor.logicalIndex < 0) return kNullDirectDisplay;
        const auto& connectors = layout.logical[size_t(monitor.logicalIndex)].connectors;
        if (connectors.front() == monitor.connector) return kNullDirectDisplay;
        return idOf(connectors.front());
    }

    // The compositor's main monitor, as last read.
    MutterMonitor mainMonitor() {
        std::lock_guard lock(mutex);
        const auto* main = compositorMonitor(kMainDisplay);
        return main ? *main : MutterMonitor{};
    }

    // Under `mutex`: where each display listed now lies in the desktop, and its size there.
    std::map<DisplayID, DisplayRect> places() const {
        std::map<DisplayID, DisplayRect> found;
        for (DisplayID id : compositorDisplays(false))
            if (const auto* monitor = compositorMonitor(id)) found[id] = placeOf(*monitor);
        for (const auto& [id, record] : virtuals)
            found[id] = record.bounds;
        return found;
    }

    // Right of every monitor and virtual display already there.
    double nextX() const {
        double x = 0;
        for (const auto& monitor : layout.monitors)
            if (monitor.logicalIndex >= 0) x = std::max(x, double(monitor.x + monitor.logicalWidth));
        for (const auto& [id, record] : virtuals)
            x = std::max(x, record.bounds.maxX());
        return x;
    }

    void announce(DisplayID display, uint32_t flags) {
        std::lock_guard lock(callbacksMutex);
        for (auto& [token, callback] : callbacks)
            callback(display, kDisplayBeginConfigurationFlag);
        for (auto& [token, callback] : callbacks)
            callback(display, flags);
    }

    void stopCast(DisplayID display) {
        casts.erase(display);
        cursors.erase(display);
        std::lock_guard lock(mutex);
        if (auto it = virtuals.find(display); it != virtuals.end()) {
            if (const auto* monitor = layout.monitor(it->second.connector))
                endedCastMonitors.insert(castMonitorKey(*monitor));
            it->second.connector.clear();
            it->second.castWaiting = false;
        }
    }

    // Sends `display`'s place to the compositor when its monitor is there, without waiting for its
    // answer: the place counts from now on, and one the compositor refuses is logged and told as a
    // move back to where the compositor keeps it. False with `error` only when there is nothing to
    // send (no layout with it in); true too when there is no monitor to place yet, or the
    // arrangement is being asked for, or another place is out (the place goes after its answer).
    // Main thread.
    bool place(DisplayID display, int x, int y, QString& error) {
        std::optional<std::vector<MutterLogicalMonitor>> logical;
        MutterLayout current;
        QString connector;
        {
            std::lock_guard lock(mutex);
            auto it = virtuals.find(display);
            if (it == virtuals.end()) return true;
            it->second.pendingOrigin = std::pair{x, y};
            connector = it->second.connector;
            if (connector.isEmpty() || asking || applying) {
                it->second.bounds.x = x;
                it->second.bounds.y = y;
                return true;
            }
            current = layout;
        }
        logical = mutterLayoutWithMove(current, connector, x, y, error);
        // Where it is already: nothing to send (the compositor would set every monitor up again).
        const bool unchanged = logical && *logical == current.logical;
        bool sent = false;
        if (logical && !unchanged) {
            if (!context) {
                error = QStringLiteral("the display system is gone");
            } else {
                setApplying(true);
                sent = askApplyMutterLayout(
                    bus, current, *logical, context,
                    [state = shared_from_this(), display, x, y](bool applied, const QString& refusal) {
                        state->placeAnswered(display, x, y, applied, refusal);
                    },
                    error);
                if (!sent) setApplying(false);
            }
        }
        const bool placed = unchanged || sent;
        std::lock_guard lock(mutex);
        auto it = virtuals.find(display);
        if (it == virtuals.end()) return placed;
        if (!sent) it->second.pendingOrigin.reset();
        if (placed) {
            for (const auto& l : *logical)
                if (std::find(l.connectors.begin(), l.connectors.end(), connector) != l.connectors.end()) {
                    it->second.bounds.x = l.x;
                    it->second.bounds.y = l.y;
                }
        } else {
            restorePlace(it->second);
        }
        return placed;
    }

    // The compositor's answer to a place sent for `display`. The arrangement is asked for again
    // either way: the serial a next place needs changed with a place taken, and a place asked
    // meanwhile waits for it. Main thread.
    void placeAnswered(DisplayID display, int x, int y, bool applied, const QString& refusal) {
        bool movedBack = false;
        {
            std::lock_guard lock(mutex);
            applying = false;
            auto it = virtuals.find(display);
            // A place asked after this one is still to be sent: it has the last word.
            if (it != virtuals.end() && it->second.pendingOrigin == std::pair{x, y}) {
                it->second.pendingOrigin.reset();
                if (!applied) {
                    restorePlace(it->second);
                    movedBack = true;
                }
            }
        }
        if (!applied) logRefusal(display, x, y, refusal);
        if (movedBack) announce(display, kDisplayMovedFlag);
        askLayout(shared_from_this());
    }

    void setApplying(bool out) {
        std::lock_guard lock(mutex);
        applying = out;
    }

    // Under `mutex`: a virtual display back where the compositor shows its monitor.
    void restorePlace(Record& record) const {
        if (const auto* monitor = layout.monitor(record.connector); monitor && monitor->logicalIndex >= 0) {
            record.bounds.x = monitor->x;
            record.bounds.y = monitor->y;
        }
    }

    // Sends the places asked before their monitors were there, now that they are.
    std::vector<DisplayID> placeWaitingDisplays() {
        std::vector<std::pair<DisplayID, std::pair<int, int>>> waiting;
        {
            std::lock_guard lock(mutex);
            for (const auto& [id, record] : virtuals)
                if (record.pendingOrigin && !record.connector.isEmpty())
                    waiting.emplace_back(id, *record.pendingOrigin);
        }
        std::vector<DisplayID> placed;
        for (const auto& [id, origin] : waiting) {
            QString error;
            if (place(id, origin.first, origin.second, error))
                placed.push_back(id);
            else
                logRefusal(id, origin.first, origin.second, error);
        }
        return placed;
    }

    static void logRefusal(DisplayID display, int x, int y, const QString& reason) {
        logPlain("Lumivane: the compositor did not place the receiver's display " + std::to_string(display) +
                 " at " + std::to_string(x) + "," + std::to_string(y) +
                 "; it stays where it is: " + logSafeField(reason.toStdString()));
    }
};

// One virtual display: made when its settings are applied, removed with this object.
class MutterDisplaySystem::Virtual final : public VirtualDisplay {
public:
    Virtual(std::shared_ptr<State> state, VirtualDisplayDescriptor descriptor)
        : state_(std::move(state)), descriptor_(std::move(descriptor)) {}
    ~Virtual() override {
        if (id_ == 0) return;
        state_->stopCast(id_);
        {
            std::lock_guard lock(state_->mutex);
            state_->virtuals.erase(id_);
        }
        state_->announce(id_, kDisplayRemoveFlag);
    }

    bool applySettings(const VirtualDisplaySettings& settings) override {
        if (settings.modes.empty()) return false;
        const auto& first = settings.modes.front();
        const int64_t scale = settings.hiDPI ? 2 : 1;
        const DisplayMode mode =
            modeOf(first.width, first.height, first.width * scale, first.height * scale, first.refreshRate);
        if (!modeFits(mode)) return false;
        if (id_ != 0) return false; // a display's settings are applied once; its mode changes later
        const auto main = state_->mainMonitor();
        {
            std::lock_guard lock(state_->mutex);
            id_ = state_->nextID++;
            State::Record record;
            record.mode = mode;
            record.bounds = {state_->nextX(), static_cast<double>(main.y), double(mode.width),
                             double(mode.height)};
            state_->virtuals.emplace(id_, std::move(record));
        }
        // Listed from now on; told as added once the compositor shows its monitor.
        return true;
    }
    DisplayID displayID() const override { return id_; }
    const VirtualDisplayDescriptor& descriptor() const override { return descriptor_; }

private:
    std::shared_ptr<State> state_;
    VirtualDisplayDescriptor descriptor_;
    DisplayID id_ = 0;
};

// Mirror sets and origins, applied together.
class MutterDisplaySystem::Configuration final : public DisplayConfiguration {
public:
    explicit Configuration(std::shared_ptr<State> state) : state_(std::move(state)) {}

    DisplayError configureMirror(DisplayID display, DisplayID master) override {
        // The compositor's own monitors keep their mirror sets; a virtual display may show one of them.
        if (!isVirtual(display))
            return master == kNullDirectDisplay && (display == kMainDisplay || isMonitor(display))
                       ? display_error::success
                       : display_error::illegalArgument;
        if (master != kNullDirectDisplay && !isMonitor(master)) return display_error::illegalArgument;
        mirrors_[display] = master;
        return display_error::success;
    }
    DisplayError configureOrigin(DisplayID display, int32_t x, int32_t y) override {
        // The compositor keeps its own, the main one too before its arrangement was read.
        if (display == kMainDisplay || isMonitor(display)) return display_error::success;
        if (!isVirtual(display)) return display_error::illegalArgument;
        origins_[display] = {x, y};
        return display_error::success;
    }
    DisplayError complete(DisplayConfigureOption) override {
        std::vector<std::pair<DisplayID, uint32_t>> changes;
        {
            std::lock_guard lock(state_->mutex);
            for (const auto& [display, master] : mirrors_) {
                auto it = state_->virtuals.find(display);
                if (it == state_->virtuals.end() || it->second.mirrors == master) continue;
                it->second.mirrors = master;
                changes.emplace_back(display, master ? kDisplayMirrorFlag : kDisplayUnMirrorFlag);
            }
        }
        for (const auto& [display, flags] : changes) {
            // A mirroring display has no monitor of its own: its screen cast goes.
            if (flags == kDisplayMirrorFlag) state_->stopCast(display);
            state_->announce(display, flags);
        }
        mirrors_.clear();
        DisplayError result = display_error::success;
        for (const auto& [display, origin] : origins_) {
            QString error;
            if (!state_->place(display, origin.first, origin.second, error)) {
                State::logRefusal(display, origin.first, origin.second, error);
                result = display_error::cannotComplete;
            }
            state_->announce(display, kDisplayMovedFlag);
        }
        origins_.clear();
        return result;
    }
    DisplayError cancel() override {
        mirrors_.clear();
        origins_.clear();
        return display_error::success;
    }

private:
    bool isVirtual(DisplayID display) const {
        std::lock_guard lock(state_->mutex);
        return state_->virtuals.count(display) > 0;
    }
    bool isMonitor(DisplayID display) const {
        std::lock_guard lock(state_->mutex);
        return state_->compositorMonitor(display) != nullptr;
    }

    std::shared_ptr<State> state_;
    std::map<DisplayID, DisplayID> mirrors_;
    std::map<DisplayID, std::pair<int32_t, int32_t>> origins_;
};

MutterDisplaySystem::MutterDisplaySystem(QDBusConnection bus)
    : bus_(bus), state_(std::make_shared<State>(std::move(bus))),
      monitorsChanged_(std::make_unique<QTimer>()) {
    // The signal starts a zero-length timer (D-Bus signals need a slot), whose timeout asks for the
    // monitors again.
    monitorsChanged_->setSingleShot(true);
    monitorsChanged_->setInterval(0);
    state_->context = monitorsChanged_.get();
    QObject::connect(monitorsChanged_.get(), &QTimer::timeout, [state = state_] { askLayout(state); });
    bus_.connect("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                 "org.gnome.Mutter.DisplayConfig", "MonitorsChanged", monitorsChanged_.get(), SLOT(start()));
    askLayout(state_);
}

// Asks for the arrangement, or once more after the question that is out. Its answer places the
// virtual displays whose monitors came, and tells who listens what changed. Main thread.
void MutterDisplaySystem::askLayout(const std::shared_ptr<State>& state) {
    QObject* context = state->context;
    if (!context) return; // the display system is gone
    {
        std::lock_guard lock(state->mutex);
        if (state->asking) {
            state->askAgain = true;
            return;
        }
        state->asking = true;
    }
    askMutterLayout(state->bus, context, [state](std::optional<MutterLayout> read, const QString& error) {
        std::vector<DisplayID> before, after, resized, shown;
        std::map<DisplayID, DisplayRect> placesBefore;
        bool again = false;
        bool logUnanswered = false;
        {
            std::lock_guard lock(state->mutex);
            before = state->compositorDisplays(false);
            placesBefore = state->places();
            state->asking = false;
            again = std::exchange(state->askAgain, false);
            if (read) shown = state->take(std::move(*read));
            logUnanswered = !read && !std::exchange(state->unansweredLogged, true);
            if (read) state->unansweredLogged = false;
        }
        if (logUnanswered)
            logPlain(
                "Lumivane: GNOME's compositor did not give its monitors (DisplayConfig.GetCurrentState); "
                "the displays keep what was last read: " +
                logSafeField(error.toStdString()));
        auto placed = read ? state->placeWaitingDisplays() : std::vector<DisplayID>{};
        {
            std::lock_guard lock(state->mutex);
            after = state->compositorDisplays(false);
            // Moved or scaled by someone else (the person, in the desktop's display settings): said
            // too, so that what maps the pointer into a display follows it. A display whose
            // monitor is known for the first time (the main one, at the first answer) has a new size.
            for (const auto& [id, place] : state->places()) {
                auto was = placesBefore.find(id);
                if (was == placesBefore.end()) {
                    if (std::find(before.begin(), before.end(), id) != before.end()) resized.push_back(id);
                    continue;
                }
                if ((was->second.x != place.x || was->second.y != place.y) &&
                    std::find(placed.begin(), placed.end(), id) == placed.end())
                    placed.push_back(id);
                if (was->second.width != place.width || was->second.height != place.height)
                    resized.push_back(id);
            }
        }
        for (DisplayID id : after)
            if (std::find(before.begin(), before.end(), id) == before.end())
                state->announce(id, kDisplayAddFlag | kDisplayEnabledFlag | kDisplayDesktopShapeChangedFlag);
        for (DisplayID id : shown)
            state->announce(id, kDisplayAddFlag | kDisplayEnabledFlag | kDisplayDesktopShapeChangedFlag);
        for (DisplayID id : before)
            if (std::find(after.begin(), after.end(), id) == after.end())
                state->announce(id, kDisplayRemoveFlag | kDisplayDesktopShapeChangedFlag);
        for (DisplayID id : placed)
            state->announce(id, kDisplayMovedFlag);
        for (DisplayID id : resized)
            state->announce(id, kDisplaySetModeFlag | kDisplayDesktopShapeChangedFlag);
        if (again) askLayout(state);
    });
}

MutterDisplaySystem::~MutterDisplaySystem() = default;

std::unique_ptr<VirtualDisplay>
MutterDisplaySystem::createVirtualDisplay(const VirtualDisplayDescriptor& descriptor) {
    if (!KeptDisplaySystem::acceptsDescriptor(descriptor)) return nullptr;
    return std::make_unique<Virtual>(state_, descriptor);
}

std::vector<DisplayID> MutterDisplaySystem::onlineDisplays() const {
    std::lock_guard lock(state_->mutex);
    auto ids = state_->compositorDisplays(false);
    for (const auto& [id, record] : state_->virtuals)
        ids.push_back(id);
    return ids;
}

std::vector<DisplayID> MutterDisplaySystem::activeDisplays() const {
    std::lock_guard lock(state_->mutex);
    auto ids = state_->compositorDisplays(true);
    for (const auto& [id, record] : state_->virtuals)
        if (record.mirrors == kNullDirectDisplay) ids.push_back(id);
    return ids;
}

DisplayRect MutterDisplaySystem::bounds(DisplayID display) const {
    std::lock_guard lock(state_->mutex);
    if (const auto* monitor = state_->compositorMonitor(display)) return placeOf(*monitor);
    auto it = state_->virtuals.find(display);
    if (it == state_->virtuals.end()) return {};
    return it->second.bounds;
}

bool MutterDisplaySystem::isBuiltin(DisplayID display) const {
    std::lock_guard lock(state_->mutex);
    const auto* monitor = state_->compositorMonitor(display);
    return monitor && monitor->builtin;
}

bool MutterDisplaySystem::isInMirrorSet(DisplayID display) const {
    std::lock_guard lock(state_->mutex);
    if (auto it = state_->virtuals.find(display); it != state_->virtuals.end())
        return it->second.mirrors != kNullDirectDisplay;
    const auto* monitor = state_->compositorMonitor(display);
    if (!monitor) return false;
    if (monitor->logicalIndex >= 0 &&
        state_->layout.logical[size_t(monitor->logicalIndex)].connectors.size() > 1)
        return true;
    return std::any_of(state_->virtuals.begin(), state_->virtuals.end(),
                       [&](const auto& entry) { return entry.second.mirrors == display; });
}

DisplayID MutterDisplaySystem::mirrorsDisplay(DisplayID display) const {
    std::lock_guard lock(state_->mutex);
    if (auto it = state_->virtuals.find(display); it != state_->virtuals.end()) return it->second.mirrors;
    const auto* monitor = state_->compositorMonitor(display);
    return monitor ? state_->mirroredBy(*monitor) : kNullDirectDisplay;
}

std::vector<DisplayMode> MutterDisplaySystem::allModes(DisplayID display) const {
    if (auto mode = currentMode(display)) return {*mode};
    return {};
}

std::optional<DisplayMode> MutterDisplaySystem::currentMode(DisplayID display) const {
    std::lock_guard lock(state_->mutex);
    if (const auto* monitor = state_->compositorMonitor(display)) {
        if (monitor->width <= 0 || monitor->height <= 0) return std::nullopt;
        // Points are pixels at the monitor's scale.
        return modeOf(std::lround(monitor->width / monitor->scale),
                      std::lround(monitor->height / monitor->scale), monitor->width, monitor->height,
                      monitor->refresh);
    }
    auto it = state_->virtuals.find(display);
    if (it == state_->virtuals.end()) return std::nullopt;
    return it->second.mode;
}

DisplayError MutterDisplaySystem::setDisplayMode(DisplayID display, const DisplayMode& mode) {
    if (!modeFits(mode)) return display_error::illegalArgument;
    std::function<void(int, int, double)> resize;
    {
        std::lock_guard lock(state_->mutex);
        auto it = state_->virtuals.find(display);
        if (it == state_->virtuals.end()) {
            // The compositor's own monitors keep the mode the person chose.
            return state_->compositorMonitor(display) ? display_error::cannotComplete
                                                      : display_error::illegalArgument;
        }
        if (it->second.mode == mode) return display_error::success;
        it->second.mode = mode;
        it->second.bounds.width = double(mode.width);
        it->second.bounds.height = double(mode.height);
        resize = it->second.resize;
    }
    // The running capture offers the new size; the compositor resizes the monitor to it.
    if (resize) resize(int(mode.pixelWidth), int(mode.pixelHeight), mode.refreshRate);
    state_->announce(display, kDisplaySetModeFlag | kDisplayDesktopShapeChangedFlag);
    return display_error::success;
}

std::unique_ptr<DisplayConfiguration> MutterDisplaySystem::beginConfiguration(DisplayError* error) {
    if (error) *error = display_error::success;
    return std::make_unique<Configuration>(state_);
}

int MutterDisplaySystem::addReconfigurationCallback(ReconfigurationCallback callback) {
    if (!callback) return 0;
    std::lock_guard lock(state_->callbacksMutex);
    const int token = state_->nextCallback++;
    state_->callbacks.emplace(token, std::move(callback));
    return token;
}

void MutterDisplaySystem::removeReconfigurationCallback(int token) {
    std::lock_guard lock(state_->callbacksMutex);
    state_->callbacks.erase(token);
}

std::string MutterDisplaySystem::captureDisplayName(DisplayID display) const {
    std::lock_guard lock(state_->mutex);
    DisplayID shown = display;
    if (auto it = state_->virtuals.find(display); it != state_->virtuals.end()) {
        if (it->second.mirrors == kNullDirectDisplay) return kVirtualPrefix + std::to_string(display);
        shown = it->second.mirrors;
    }
    const auto* monitor = state_->compositorMonitor(shown);
    return monitor ? kMonitorPrefix + monitor->connector.toStdString() : std::string();
}

DisplayRect MutterDisplaySystem::monitorBounds(const QString& connector) const {
    std::lock_guard lock(state_->mutex);
    const auto* monitor = state_->layout.monitor(connector);
    if (!monitor || monitor->logicalIndex < 0) return {};
    return placeOf(*monitor);
}

MutterScreenCastSession* MutterDisplaySystem::virtualCast(DisplayID display, MutterCursorMode cursor,
                                                          QString& error) {
    {
        std::lock_guard lock(state_->mutex);
        auto it = state_->virtuals.find(display);
        if (it == state_->virtuals.end() || it->second.mirrors != kNullDirectDisplay) {
            error = QStringLiteral("display %1 is no virtual monitor of the compositor").arg(display);
            return nullptr;
        }
    }
    auto& cast = state_->casts[display];
    if (cast && cast->running() && state_->cursors[display] == cursor) return cast.get();
    // Another pointer mode, or a cast the compositor ended: the monitor is made anew. The compositor
    // does not say which monitor is the cast's: it is the screen-cast monitor that comes after this
    // start, and it goes where this display is.
    cast.reset();
    {
        std::lock_guard lock(state_->mutex);
        auto& record = state_->virtuals.at(display);
        record.connector.clear();
        record.castWaiting = true;
        record.castMonitorsBefore.clear();
        for (const auto& monitor : state_->layout.monitors)
            if (isScreenCastMonitor(monitor))
                record.castMonitorsBefore.insert(State::castMonitorKey(monitor));
        if (!record.pendingOrigin)
            record.pendingOrigin = std::pair{int(record.bounds.x), int(record.bounds.y)};
    }
    cast = std::make_unique<MutterScreenCastSession>(state_->bus);
    state_->cursors[display] = cursor;
    if (!cast->startVirtual(cursor, error)) {
        state_->stopCast(display);
        return nullptr;
    }
    return cast.get();
}

void MutterDisplaySystem::setResizeHandler(DisplayID display,
                                           std::function<void(int width, int height, double rate)> handler) {
    std::lock_guard lock(state_->mutex);
    if (auto it = state_->virtuals.find(display); it != state_->virtuals.end())
        it->second.resize = std::move(handler);
}

} // namespace lumivane
