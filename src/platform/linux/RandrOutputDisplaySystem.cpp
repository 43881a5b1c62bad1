#include "platform/linux/RandrOutputDisplaySystem.h"

#include "platform/linux/RandrOwnership.h"

#include <cmath>
#include <set>
#include <unistd.h>

namespace lumivane {

namespace {

RandrOwnedItem outputItem(const std::string& output, const std::string& mode) {
    return {RandrOwner::self(), RandrOwnedItem::Kind::output, output + " " + mode};
}

} // namespace

RandrOutputDisplaySystem::RandrOutputDisplaySystem(std::optional<std::string> xDisplay,
                                                   UserDefaults* defaults)
    : RandrDisplaySystem(std::move(xDisplay), defaults, "output") {
    start();
}

RandrOutputDisplaySystem::~RandrOutputDisplaySystem() {
    finish();
}

bool RandrOutputDisplaySystem::suits(const std::string& xDisplay, int roomWidth, int roomHeight) {
    if (!hasRoom(xDisplay, roomWidth, roomHeight)) return false;
    RandrScreen screen(xDisplay);
    return !RandrOutputs(screen).spares().empty();
}

std::string RandrOutputDisplaySystem::outputOf(DisplayID display) const {
    std::lock_guard lock(heldMutex_);
    auto it = held_.find(display);
    return it == held_.end() ? std::string() : it->second.spare.name;
}

std::string RandrOutputDisplaySystem::showSurface(const RandrScreen& screen, DisplayID id,
                                                  const Surface& surface, const Surface* before,
                                                  const RandrScreen::Size&) {
    const RandrOutputs outputs(screen);
    const RandrOwnership record(screen.connection(), screen.root());
    std::lock_guard lock(heldMutex_);
    auto it = held_.find(id);
    const bool reserved = it == held_.end();
    if (reserved) {
        std::set<uint32_t> taken;
        for (const auto& [other, held] : held_)
            taken.insert(held.spare.crtc);
        const auto spares = outputs.spares(taken);
        if (spares.empty()) return "no output has a CRTC to spare";
        it = held_.emplace(id, Held{spares.front(), 0, {}}).first;
    }
    Held& held = it->second;
    const ScreenRect& area = surface.area;
    // Only moved: the same mode at the new place.
    if (held.mode && before && before->area.width == area.width && before->area.height == area.height &&
        before->refreshRate == surface.refreshRate)
        return outputs.showOn(held.spare.crtc, held.spare.output, held.mode, area.x, area.y);

    const auto timing = cvtReducedBlanking(area.width, area.height, surface.refreshRate);
    const auto giveUp = [&](std::string why) {
        if (reserved) held_.erase(id);
        return why;
    };
    if (!timing) return giveUp("no timings for that size");
    const std::string modeName = kSurfacePrefix + std::to_string(::getpid()) + ":" + std::to_string(id) +
                                 ":" + std::to_string(area.width) + "x" + std::to_string(area.height) + ":" +
                                 std::to_string(++serial_);
    // On record before it exists: a run killed from here on leaves nothing unlisted.
    const RandrOwnedItem item = outputItem(held.spare.name, modeName);
    record.add(item);
    std::string failed;
    const uint32_t mode = outputs.createMode(modeName, *timing, failed);
    if (!mode) {
        record.remove(item);
        return giveUp("the mode was refused: " + failed);
    }
    failed = outputs.addOutputMode(held.spare.output, mode);
    if (failed.empty()) failed = outputs.showOn(held.spare.crtc, held.spare.output, mode, area.x, area.y);
    if (!failed.empty()) {
        outputs.dropMode(held.spare.output, mode);
        record.remove(item);
        return giveUp(failed);
    }
    if (held.mode) {
        outputs.dropMode(held.spare.output, held.mode);
        record.remove(outputItem(held.spare.name, held.modeName));
    }
    held.mode = mode;
    held.modeName = modeName;
    return {};
}

void RandrOutputDisplaySystem::hideSurface(const RandrScreen& screen, DisplayID id, const Surface&) {
    std::lock_guard lock(heldMutex_);
    auto it = held_.find(id);
    if (it == held_.end()) return;
    const RandrOutputs outputs(screen);
    const Held& held = it->second;
    outputs.turnOff(held.spare.crtc);
    if (held.mode) outputs.dropMode(held.spare.output, held.mode);
    RandrOwnership(screen.connection(), screen.root()).remove(outputItem(held.spare.name, held.modeName));
    held_.erase(it);
}

std::optional<ScreenRect> RandrOutputDisplaySystem::shownArea(const RandrScreen& screen, DisplayID id,
                                                              const Surface&) const {
    std::lock_guard lock(heldMutex_);
    auto it = held_.find(id);
    if (it == held_.end() || !it->second.mode) return std::nullopt;
    return RandrOutputs(screen).shownArea(it->second.spare.name, it->second.modeName);
}

void RandrOutputDisplaySystem::forgetSurfaces() {
    std::lock_guard lock(heldMutex_);
    held_.clear();
}

} // namespace lumivane
