// The Mutter display system: the compositor's arrangement asked for and told as it changes, and
// what each display is as last read. Its state, virtual displays and configuration have files of
// their own.
#include "platform/wayland/MutterDisplaySystem.h"

#include "platform/UnifiedLog.h"
#include "platform/wayland/MutterDisplaySystemState.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace lumivane {

namespace {

constexpr char kVirtualPrefix[] = "mutter:virtual:";
constexpr char kMonitorPrefix[] = "mutter:monitor:";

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

} // namespace lumivane
