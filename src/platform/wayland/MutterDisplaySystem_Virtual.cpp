// The Mutter display system's virtual displays: each made when its settings are applied, and its
// screen cast, which makes the compositor's monitor for it.
#include "platform/wayland/MutterDisplaySystemState.h"

#include "platform/KeptDisplaySystem.h"

namespace lumivane {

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

std::unique_ptr<VirtualDisplay>
MutterDisplaySystem::createVirtualDisplay(const VirtualDisplayDescriptor& descriptor) {
    if (!KeptDisplaySystem::acceptsDescriptor(descriptor)) return nullptr;
    return std::make_unique<Virtual>(state_, descriptor);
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
