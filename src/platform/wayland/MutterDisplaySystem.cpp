#include "platform/wayland/MutterDisplaySystem.h"

#include "platform/KeptDisplaySystem.h"
#include "platform/wayland/MutterDisplayConfig.h"

#include <QTimer>

#include <algorithm>
#include <mutex>

namespace lumivane {

namespace {

constexpr char kVirtualPrefix[] = "mutter:virtual:";
constexpr char kMonitorPrefix[] = "mutter:monitor:";

DisplayMode modeOf(int64_t width, int64_t height, int64_t pixelWidth, int64_t pixelHeight, double rate) {
    return DisplayMode{width, height, pixelWidth, pixelHeight, rate};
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

struct MutterDisplaySystem::State {
    explicit State(QDBusConnection b) : bus(std::move(b)) {}

    struct Record {
        DisplayMode mode;
        DisplayRect bounds;
        DisplayID mirrors = kNullDirectDisplay;
        std::function<void(int, int, double)> resize;
    };

    QDBusConnection bus;
    mutable std::mutex mutex;
    std::map<DisplayID, Record> virtuals;
    DisplayID nextID = kMainDisplay + 1;
    mutable std::optional<MutterMonitor> lastMain;
    mutable bool mainStale = true;

    // Main thread only: the virtual displays' screen casts and the pointer mode each was made with.
    std::map<DisplayID, std::unique_ptr<MutterScreenCastSession>> casts;
    std::map<DisplayID, MutterCursorMode> cursors;

    std::mutex callbacksMutex;
    std::map<int, ReconfigurationCallback> callbacks;
    int nextCallback = 1;

    // The compositor's main monitor: as last read until the compositor says its monitors changed
    // (input asks for it with every move), or as last seen when it does not answer.
    MutterMonitor mainMonitor() const {
        {
            std::lock_guard lock(mutex);
            if (lastMain && !mainStale) return *lastMain;
            mainStale = false;
        }
        QString error;
        if (auto monitors = mutterMonitors(bus, error)) {
            const auto connector = mutterMainConnector(*monitors);
            for (const auto& monitor : *monitors)
                if (monitor.connector == connector) {
                    std::lock_guard lock(mutex);
                    lastMain = monitor;
                    return monitor;
                }
        }
        std::lock_guard lock(mutex);
        return lastMain.value_or(MutterMonitor{});
    }

    // Right of the main monitor and of every virtual display already there.
    double nextX(const MutterMonitor& main) const {
        double x = main.x + main.width;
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
            record.bounds = {state_->nextX(main), static_cast<double>(main.y), double(mode.width),
                             double(mode.height)};
            state_->virtuals.emplace(id_, std::move(record));
        }
        state_->announce(id_, kDisplayAddFlag | kDisplayEnabledFlag | kDisplayDesktopShapeChangedFlag);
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
        if (display == kMainDisplay)
            return master == kNullDirectDisplay ? display_error::success : display_error::illegalArgument;
        if (master != kNullDirectDisplay && master != kMainDisplay) return display_error::illegalArgument;
        if (!known(display)) return display_error::illegalArgument;
        mirrors_[display] = master;
        return display_error::success;
    }
    DisplayError configureOrigin(DisplayID display, int32_t x, int32_t y) override {
        if (display == kMainDisplay) return display_error::success; // the compositor keeps its own
        if (!known(display)) return display_error::illegalArgument;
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
            for (const auto& [display, origin] : origins_) {
                auto it = state_->virtuals.find(display);
                if (it == state_->virtuals.end()) continue;
                it->second.bounds.x = origin.first;
                it->second.bounds.y = origin.second;
                changes.emplace_back(display, kDisplayMovedFlag);
            }
        }
        mirrors_.clear();
        origins_.clear();
        for (const auto& [display, flags] : changes) {
            // A mirroring display has no monitor of its own: its screen cast goes.
            if (flags == kDisplayMirrorFlag) state_->stopCast(display);
            state_->announce(display, flags);
        }
        return display_error::success;
    }
    DisplayError cancel() override {
        mirrors_.clear();
        origins_.clear();
        return display_error::success;
    }

private:
    bool known(DisplayID display) const {
        std::lock_guard lock(state_->mutex);
        return state_->virtuals.count(display) > 0;
    }

    std::shared_ptr<State> state_;
    std::map<DisplayID, DisplayID> mirrors_;
    std::map<DisplayID, std::pair<int32_t, int32_t>> origins_;
};

MutterDisplaySystem::MutterDisplaySystem(QDBusConnection bus)
    : bus_(bus), state_(std::make_shared<State>(std::move(bus))),
      monitorsChanged_(std::make_unique<QTimer>()) {
    // The signal starts a zero-length timer (D-Bus signals need a slot), whose timeout marks the
    // main monitor to be read again.
    monitorsChanged_->setSingleShot(true);
    monitorsChanged_->setInterval(0);
    QObject::connect(monitorsChanged_.get(), &QTimer::timeout, [state = state_] {
        std::lock_guard lock(state->mutex);
        state->mainStale = true;
    });
    bus_.connect("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                 "org.gnome.Mutter.DisplayConfig", "MonitorsChanged", monitorsChanged_.get(), SLOT(start()));
}

MutterDisplaySystem::~MutterDisplaySystem() = default;

std::unique_ptr<VirtualDisplay>
MutterDisplaySystem::createVirtualDisplay(const VirtualDisplayDescriptor& descriptor) {
    if (!KeptDisplaySystem::acceptsDescriptor(descriptor)) return nullptr;
    return std::make_unique<Virtual>(state_, descriptor);
}

std::vector<DisplayID> MutterDisplaySystem::onlineDisplays() const {
    std::vector<DisplayID> ids{kMainDisplay};
    std::lock_guard lock(state_->mutex);
    for (const auto& [id, record] : state_->virtuals)
        ids.push_back(id);
    return ids;
}

std::vector<DisplayID> MutterDisplaySystem::activeDisplays() const {
    std::vector<DisplayID> ids{kMainDisplay};
    std::lock_guard lock(state_->mutex);
    for (const auto& [id, record] : state_->virtuals)
        if (record.mirrors == kNullDirectDisplay) ids.push_back(id);
    return ids;
}

DisplayRect MutterDisplaySystem::bounds(DisplayID display) const {
    if (display == kMainDisplay) {
        const auto main = state_->mainMonitor();
        return {double(main.x), double(main.y), double(main.width), double(main.height)};
    }
    std::lock_guard lock(state_->mutex);
    auto it = state_->virtuals.find(display);
    if (it == state_->virtuals.end()) return {};
    return it->second.bounds;
}

bool MutterDisplaySystem::isInMirrorSet(DisplayID display) const {
    std::lock_guard lock(state_->mutex);
    if (display == kMainDisplay)
        return std::any_of(state_->virtuals.begin(), state_->virtuals.end(),
                           [](const auto& entry) { return entry.second.mirrors != kNullDirectDisplay; });
    auto it = state_->virtuals.find(display);
    return it != state_->virtuals.end() && it->second.mirrors != kNullDirectDisplay;
}

DisplayID MutterDisplaySystem::mirrorsDisplay(DisplayID display) const {
    std::lock_guard lock(state_->mutex);
    auto it = state_->virtuals.find(display);
    return it == state_->virtuals.end() ? kNullDirectDisplay : it->second.mirrors;
}

std::vector<DisplayMode> MutterDisplaySystem::allModes(DisplayID display) const {
    if (auto mode = currentMode(display)) return {*mode};
    return {};
}

std::optional<DisplayMode> MutterDisplaySystem::currentMode(DisplayID display) const {
    if (display == kMainDisplay) {
        const auto main = state_->mainMonitor();
        if (main.width <= 0 || main.height <= 0) return std::nullopt;
        return modeOf(main.width, main.height, main.width, main.height, 60);
    }
    std::lock_guard lock(state_->mutex);
    auto it = state_->virtuals.find(display);
    if (it == state_->virtuals.end()) return std::nullopt;
    return it->second.mode;
}

DisplayError MutterDisplaySystem::setDisplayMode(DisplayID display, const DisplayMode& mode) {
    if (display == kMainDisplay)
        return currentMode(display) == mode ? display_error::success : display_error::cannotComplete;
    if (!modeFits(mode)) return display_error::illegalArgument;
    std::function<void(int, int, double)> resize;
    {
        std::lock_guard lock(state_->mutex);
        auto it = state_->virtuals.find(display);
        if (it == state_->virtuals.end()) return display_error::illegalArgument;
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
    DisplayID shown = display;
    if (display != kMainDisplay) {
        std::lock_guard lock(state_->mutex);
        auto it = state_->virtuals.find(display);
        if (it == state_->virtuals.end()) return {};
        if (it->second.mirrors == kNullDirectDisplay) return kVirtualPrefix + std::to_string(display);
        shown = it->second.mirrors;
    }
    if (shown != kMainDisplay) return {};
    const auto connector = state_->mainMonitor().connector;
    return connector.isEmpty() ? std::string() : kMonitorPrefix + connector.toStdString();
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
    // Another pointer mode, or a cast the compositor ended: the monitor is made anew.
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
