// The Mutter display system's configuration: mirror sets and origins, applied together.
#include "platform/wayland/MutterDisplaySystemState.h"

namespace lumivane {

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

std::unique_ptr<DisplayConfiguration> MutterDisplaySystem::beginConfiguration(DisplayError* error) {
    if (error) *error = display_error::success;
    return std::make_unique<Configuration>(state_);
}

} // namespace lumivane
