#include "platform/sim/MemoryDisplaySystem.h"

#include <algorithm>

namespace lumivane {

class MemoryDisplaySystem::Virtual final : public VirtualDisplay {
public:
    Virtual(std::shared_ptr<MemoryDisplaySystem> system, VirtualDisplayDescriptor descriptor)
        : system_(std::move(system)), descriptor_(std::move(descriptor)) {}
    ~Virtual() override {
        if (id_ != 0) system_->removeVirtual(id_);
    }

    bool applySettings(const VirtualDisplaySettings& settings) override {
        return system_->applySettingsOf(*this, settings);
    }
    DisplayID displayID() const override { return id_; }
    const VirtualDisplayDescriptor& descriptor() const override { return descriptor_; }

    std::shared_ptr<MemoryDisplaySystem> system_;
    VirtualDisplayDescriptor descriptor_;
    DisplayID id_ = 0;
};

DisplayID MemoryDisplaySystem::addPhysicalDisplay(std::vector<DisplayMode> modes, bool builtin, bool main) {
    Record record;
    const DisplayID id = allocateDisplayID();
    record.id = id;
    record.modes = std::move(modes);
    record.builtin = builtin;
    record.preferredMain = main;
    addDisplay(std::move(record));
    return id;
}

void MemoryDisplaySystem::failNext(Fault fault, int count, DisplayError error) {
    faults_[fault] = Pending{count, error};
}

DisplayError MemoryDisplaySystem::take(Fault fault) {
    auto it = faults_.find(fault);
    if (it == faults_.end() || it->second.count == 0) return display_error::success;
    if (it->second.count > 0) --it->second.count;
    return it->second.error;
}

DisplayError MemoryDisplaySystem::injectedFault(Step step) {
    switch (step) {
    case Step::begin:
        return take(Fault::begin);
    case Step::mirror:
        return take(Fault::mirror);
    case Step::origin:
        return take(Fault::origin);
    case Step::complete:
        return take(Fault::complete);
    }
    return display_error::success;
}

std::unique_ptr<VirtualDisplay>
MemoryDisplaySystem::createVirtualDisplay(const VirtualDisplayDescriptor& descriptor) {
    descriptors_.push_back(descriptor);
    if (take(Fault::createVirtualDisplay) != display_error::success || !acceptsDescriptor(descriptor))
        return nullptr;
    auto self = std::static_pointer_cast<MemoryDisplaySystem>(shared_from_this());
    return std::make_unique<Virtual>(std::move(self), descriptor);
}

bool MemoryDisplaySystem::applySettingsOf(Virtual& display, const VirtualDisplaySettings& settings) {
    settings_.push_back(settings);
    if (take(Fault::applySettings) != display_error::success) return false;
    if (!acceptsSettings(settings, display.descriptor_)) return false;
    auto modes = modesOverride_ ? *modesOverride_ : modesFor(settings);
    if (display.id_ != 0) {
        replaceModes(display.id_, std::move(modes));
        return true;
    }
    Record record;
    record.id = nextVirtualID_ != 0 && !hasDisplay(nextVirtualID_) ? nextVirtualID_ : allocateDisplayID();
    nextVirtualID_ = 0;
    record.modes = std::move(modes);
    display.id_ = record.id;
    virtualReadyAt_[record.id] = {clock_.uptime() + modesDelay_, clock_.uptime() + onlineDelay_};
    addDisplay(std::move(record));
    return true;
}

void MemoryDisplaySystem::removeVirtual(DisplayID display) {
    virtualReadyAt_.erase(display);
    removeDisplay(display);
}

size_t MemoryDisplaySystem::liveVirtualDisplays() const {
    return virtualReadyAt_.size();
}

void MemoryDisplaySystem::setDisplayOnline(DisplayID display, bool online) {
    if (!hasDisplay(display) || offline_.contains(display) != online) return;
    if (online)
        offline_.erase(display);
    else
        offline_.insert(display);
    announce({{display,
               online ? kDisplayAddFlag | kDisplayEnabledFlag : kDisplayRemoveFlag | kDisplayDisabledFlag}});
}

std::vector<DisplayID> MemoryDisplaySystem::onlineDisplays() const {
    auto ids = KeptDisplaySystem::onlineDisplays();
    const Nanos now = clock_.uptime();
    std::erase_if(ids, [&](DisplayID id) {
        auto it = virtualReadyAt_.find(id);
        return offline_.contains(id) || (it != virtualReadyAt_.end() && now < it->second.second);
    });
    return ids;
}

std::vector<DisplayID> MemoryDisplaySystem::activeDisplays() const {
    auto ids = KeptDisplaySystem::activeDisplays();
    std::erase_if(ids, [&](DisplayID id) { return offline_.contains(id); });
    return ids;
}

DisplayID MemoryDisplaySystem::mainDisplay() const {
    if (offline_.empty()) return KeptDisplaySystem::mainDisplay();
    const auto table = snapshot();
    for (const auto& r : table)
        if (!offline_.contains(r.id) && r.preferredMain) return r.id;
    for (const auto& r : table)
        if (!offline_.contains(r.id) && r.mirrorOf == kNullDirectDisplay) return r.id;
    return kNullDirectDisplay;
}

std::vector<DisplayMode> MemoryDisplaySystem::allModes(DisplayID display) const {
    auto it = virtualReadyAt_.find(display);
    if (it != virtualReadyAt_.end() && clock_.uptime() < it->second.first) return {};
    return KeptDisplaySystem::allModes(display);
}

DisplayError MemoryDisplaySystem::setDisplayMode(DisplayID display, const DisplayMode& mode) {
    ++setModeCalls_;
    if (DisplayError rc = take(Fault::setDisplayMode); rc != display_error::success) return rc;
    auto it = virtualReadyAt_.find(display);
    if (it != virtualReadyAt_.end() && clock_.uptime() < it->second.first)
        return display_error::illegalArgument;
    return KeptDisplaySystem::setDisplayMode(display, mode);
}

} // namespace lumivane
