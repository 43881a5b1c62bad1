#include "platform/wayland/PortalDisplaySystem.h"

#include "platform/UnifiedLog.h"

namespace lumivane {

class PortalDisplaySystem::Virtual final : public VirtualDisplay {
public:
    Virtual(std::shared_ptr<PortalDisplaySystem> system, VirtualDisplayDescriptor descriptor)
        : system_(std::move(system)), descriptor_(std::move(descriptor)) {}
    ~Virtual() override {
        if (id_ != 0) system_->removeDisplay(id_);
    }

    bool applySettings(const VirtualDisplaySettings& settings) override {
        if (!acceptsSettings(settings, descriptor_)) return false;
        if (id_ != 0) {
            system_->replaceModes(id_, modesFor(settings));
            return true;
        }
        Record record;
        record.id = system_->allocateDisplayID();
        record.modes = modesFor(settings);
        // It shows what the main display shows, from where the main display is.
        record.mirrorOf = system_->main_;
        id_ = record.id;
        system_->addDisplay(std::move(record), true);
        return true;
    }
    DisplayID displayID() const override { return id_; }
    const VirtualDisplayDescriptor& descriptor() const override { return descriptor_; }

private:
    std::shared_ptr<PortalDisplaySystem> system_;
    VirtualDisplayDescriptor descriptor_;
    DisplayID id_ = 0;
};

std::shared_ptr<PortalDisplaySystem> PortalDisplaySystem::make(const DisplayMode& main) {
    std::shared_ptr<PortalDisplaySystem> system(new PortalDisplaySystem());
    Record record;
    record.id = system->allocateDisplayID();
    record.modes = {main};
    record.preferredMain = true;
    record.xDisplay = kCaptureName;
    system->main_ = record.id;
    system->addDisplay(std::move(record));
    return system;
}

std::unique_ptr<VirtualDisplay>
PortalDisplaySystem::createVirtualDisplay(const VirtualDisplayDescriptor& descriptor) {
    if (!acceptsDescriptor(descriptor)) return nullptr;
    return std::make_unique<Virtual>(std::static_pointer_cast<PortalDisplaySystem>(shared_from_this()),
                                     descriptor);
}

DisplayError PortalDisplaySystem::applyArrangement(const std::vector<Record>& proposed) {
    for (const auto& record : proposed)
        if (record.id != main_ && record.mirrorOf != main_) {
            // Said once: the session asks again and again before it mirrors.
            if (!toldCannotExtend_.exchange(true))
                logPlain("Lumivane: this Wayland desktop makes no virtual monitor: the receiver mirrors the "
                         "screen instead of extending it");
            return display_error::cannotComplete;
        }
    return display_error::success;
}

DisplayError PortalDisplaySystem::applyMode(DisplayID display, const DisplayMode&, const std::string&) {
    // The desktop's own screen keeps its mode; a mirroring display's mode is the stream's size only.
    return display == main_ ? display_error::cannotComplete : display_error::success;
}

} // namespace lumivane
