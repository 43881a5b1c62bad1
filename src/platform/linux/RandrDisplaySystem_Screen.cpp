// The X screen under the surfaces: reading back where things are, growing, moving the person's
// outputs, showing and hiding surfaces, shrinking, and the record of the former size.
#include "platform/linux/RandrDisplaySystem.h"

#include "platform/UnifiedLog.h"
#include "platform/UserDefaults.h"
#include "platform/linux/RandrOutputs.h"
#include "platform/linux/RandrOwnership.h"
#include "platform/linux/RandrRecovery.h"
#include "platform/linux/WindowEvacuation.h"

#include <algorithm>
#include <climits>

namespace lumivane {

namespace {

std::string pixelsText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

ScreenRect shifted(ScreenRect area, int dx, int dy) {
    area.x += dx;
    area.y += dy;
    return area;
}

RandrOwnedItem screenItem(const RandrScreen::Size& size) {
    return {RandrOwner::self(), RandrOwnedItem::Kind::screen,
            std::to_string(size.width) + " " + std::to_string(size.height) + " " +
                std::to_string(size.mmWidth) + " " + std::to_string(size.mmHeight)};
}

} // namespace

void RandrDisplaySystem::storeFormerLocked(const RandrScreen& screen,
                                           const std::optional<RandrScreen::Size>& before) {
    const RandrOwnership record(screen.connection(), screen.root());
    if (before) record.remove(screenItem(*before));
    if (!former_) {
        defaults_.remove(kFormerScreenKey);
        return;
    }
    record.add(screenItem(*former_));
    defaults_.setStringDictionary(kFormerScreenKey, {{"display", display_},
                                                     {"width", std::to_string(former_->width)},
                                                     {"height", std::to_string(former_->height)},
                                                     {"mmWidth", std::to_string(former_->mmWidth)},
                                                     {"mmHeight", std::to_string(former_->mmHeight)}});
}

void RandrDisplaySystem::rejoinLocked(const RandrScreen& screen) {
    connectionLost_ = false;
    const RandrOwner self = RandrOwner::self();
    bool ours = false;
    for (const auto& item : RandrOwnership(screen.connection(), screen.root()).items())
        ours = ours || item.owner == self;
    if (ours || (surfaces_.empty() && !former_)) return;
    logPlain("Lumivane: X display " + display_ + " came back without our " + kind_ + "s; starting afresh");
    surfaces_.clear();
    former_.reset();
    defaults_.remove(kFormerScreenKey);
    forgetSurfaces();
    recoverLeftDisplays(display_);
}

void RandrDisplaySystem::prepareLocked(const RandrScreen& screen) {
    if (connectionLost_ && screen.connected()) rejoinLocked(screen);
    readBackLocked(screen);
}

std::vector<DisplayID> RandrDisplaySystem::readBackLocked(const RandrScreen& screen) {
    std::vector<DisplayID> moved;
    if (!screen.connected()) return moved;
    if (movable_) {
        const auto shown = screen.outputs();
        for (auto& [id, output] : outputs_)
            for (const auto& now : shown)
                if (now.name == output.name) output.area = now.area;
    }
    for (auto& [id, surface] : surfaces_)
        if (auto area = shownArea(screen, id, surface)) surface.area = *area;
    const ScreenRect main = mainAreaLocked();
    offsetX_ = main.x;
    offsetY_ = main.y;
    // The table follows: positions less the main output's corner.
    const auto follow = [&](DisplayID id, const ScreenRect& area) {
        if (!hasDisplay(id)) return;
        const DisplayRect was = bounds(id);
        if (was.x == area.x - offsetX_ && was.y == area.y - offsetY_) return;
        place(id, area.x - offsetX_, area.y - offsetY_);
        moved.push_back(id);
    };
    for (const auto& [id, output] : outputs_)
        follow(id, output.area);
    for (const auto& [id, surface] : surfaces_)
        if (mirrorsDisplay(id) == kNullDirectDisplay) follow(id, surface.area);
    return moved;
}

std::pair<int, int> RandrDisplaySystem::shiftLocked(const Surfaces& next) const {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    if (movable_) {
        for (const auto& [id, output] : outputs_) {
            left = std::min(left, output.area.x);
            top = std::min(top, output.area.y);
            right = std::max(right, output.area.x + output.area.width);
            bottom = std::max(bottom, output.area.y + output.area.height);
        }
    }
    int minX = left, minY = top;
    for (const auto& [id, surface] : next) {
        minX = std::min(minX, surface.area.x);
        minY = std::min(minY, surface.area.y);
    }
    int dx = minX < 0 ? -minX : 0, dy = minY < 0 ? -minY : 0;
    // The last surface goes: outputs that a surface left of or above them pushed away go back.
    if (next.empty() && former_ && left != INT_MAX) {
        if (right > former_->width) dx = -left;
        if (bottom > former_->height) dy = -top;
    }
    return {dx, dy};
}

DisplayError RandrDisplaySystem::commitLocked(const RandrScreen& screen, Surfaces next, std::string& reason) {
    if (ended_) {
        reason = "the program is ending";
        return display_error::cannotComplete;
    }
    const auto now = screen.size();
    const auto range = screen.sizeRange();
    if (!now || !range) {
        connectionLost_ = true;
        reason = "X display " + display_ + " does not answer";
        return display_error::cannotComplete;
    }
    const auto [dx, dy] = shiftLocked(next);
    if ((dx != 0 || dy != 0) && !movable_) {
        reason = "a " + kind_ + " cannot reach left of or above the screen (" + std::to_string(-dx) + ", " +
                 std::to_string(-dy) + ")";
        return display_error::rangeCheck;
    }
    // Everything moves together: the person's outputs and our surfaces keep their places to
    // each other.
    std::map<DisplayID, ScreenRect> outputsAfter;
    for (const auto& [id, output] : outputs_)
        outputsAfter[id] = shifted(output.area, dx, dy);
    for (auto& [id, surface] : next)
        surface.area = shifted(surface.area, dx, dy);

    const RandrScreen::Size base = former_ ? *former_ : *now;
    RandrScreen::Size target = base;
    const auto cover = [&target](const ScreenRect& a) {
        target.width = std::max(target.width, a.x + a.width);
        target.height = std::max(target.height, a.y + a.height);
    };
    if (movable_)
        for (const auto& [id, area] : outputsAfter)
            cover(area);
    for (const auto& [id, surface] : next)
        cover(surface.area);
    if (target.width > range->second.width || target.height > range->second.height) {
        reason = "the screen would be " + pixelsText(target.width, target.height) + " but can grow to " +
                 pixelsText(range->second.width, range->second.height) + " at most";
        return display_error::rangeCheck;
    }
    const auto mm = [&](int pixels, int basePixels, uint32_t baseMm) {
        return basePixels > 0 ? uint32_t(std::max<int64_t>(1, int64_t(pixels) * baseMm / basePixels)) : 1u;
    };
    target.mmWidth = target.width == base.width ? base.mmWidth : mm(target.width, base.width, base.mmWidth);
    target.mmHeight =
        target.height == base.height ? base.mmHeight : mm(target.height, base.height, base.mmHeight);

    // The former size is on record before the screen first grows.
    const bool firstGrowth = !former_ && !next.empty();
    if (firstGrowth) {
        former_ = *now;
        storeFormerLocked(screen, std::nullopt);
    }
    const auto undoRecord = [&] {
        if (!firstGrowth) return;
        const auto before = former_;
        former_.reset();
        storeFormerLocked(screen, before);
    };
    RandrScreen::Size grown = *now;
    grown.width = std::max(now->width, target.width);
    grown.height = std::max(now->height, target.height);
    if (grown.width != now->width || grown.height != now->height) {
        grown.mmWidth = mm(grown.width, base.width, base.mmWidth);
        grown.mmHeight = mm(grown.height, base.height, base.mmHeight);
        if (std::string failed = screen.setSize(grown); !failed.empty()) {
            reason = "the X server refused the screen size " + pixelsText(grown.width, grown.height) + " (" +
                     failed + ")";
            undoRecord();
            return display_error::cannotComplete;
        }
    }

    // Windows first, to where their display will be, and off a surface that goes to where the
    // main display will be: nothing is stranded where a picture is about to stop, and a window
    // manager that pulls windows onto the outputs it sees finds none off them once they move. An
    // area that an output shows wholly (a mirror) has the output's windows.
    const auto mirrored = [this](const ScreenRect& area) {
        return std::any_of(outputs_.begin(), outputs_.end(),
                           [&area](const auto& output) { return output.second.area.contains(area); });
    };
    std::vector<WindowMove> moves, back;
    for (const auto& [id, output] : outputs_)
        if (!(output.area == outputsAfter.at(id))) moves.push_back({output.area, outputsAfter.at(id)});
    for (const auto& [id, surface] : surfaces_) {
        auto stays = next.find(id);
        if (stays != next.end() && !mirrored(surface.area) &&
            (stays->second.area.x != surface.area.x || stays->second.area.y != surface.area.y))
            moves.push_back({surface.area, stays->second.area});
    }
    for (const auto& move : moves)
        back.push_back({move.to, move.from});
    const DisplayID main =
        outputs_.count(mainDisplay()) || outputs_.empty() ? mainDisplay() : outputs_.begin()->first;
    const ScreenRect mainAfter = outputsAfter.count(main) ? outputsAfter.at(main) : ScreenRect{};
    for (const auto& [id, surface] : surfaces_)
        if (!next.count(id) && !mirrored(surface.area)) moves.push_back({surface.area, mainAfter});
    moveWindowsWith(screen.connection(), screen.root(), moves);

    // The person's outputs, then ours: a surface may take the place they leave.
    const RandrOutputs randrOutputs(screen);
    std::vector<DisplayID> movedOutputs;
    const auto undoOutputs = [&] {
        for (DisplayID id : movedOutputs) {
            const auto& was = outputs_.at(id);
            randrOutputs.moveOutput(was.name, was.area.x, was.area.y);
        }
        moveWindowsWith(screen.connection(), screen.root(), back);
        if (!(grown == *now)) screen.setSize(*now);
        undoRecord();
    };
    if (dx != 0 || dy != 0) {
        for (const auto& [id, output] : outputs_) {
            const ScreenRect& to = outputsAfter.at(id);
            if (std::string failed = randrOutputs.moveOutput(output.name, to.x, to.y); !failed.empty()) {
                reason = "the X server refused to move output " + output.name + " to " + to.text() + " (" +
                         failed + ")";
                undoOutputs();
                return display_error::cannotComplete;
            }
            movedOutputs.push_back(id);
        }
        logPlain("Lumivane: moved this computer's outputs by " + std::to_string(dx) + ", " +
                 std::to_string(dy) + " on X display " + display_);
    }

    // Surfaces: changed and new ones are shown, gone ones hidden; a refusal puts the old ones back.
    std::vector<DisplayID> shown;
    for (const auto& [id, surface] : next) {
        auto old = surfaces_.find(id);
        const Surface* before = old != surfaces_.end() ? &old->second : nullptr;
        if (before && before->area == surface.area && before->refreshRate == surface.refreshRate) continue;
        if (std::string failed = showSurface(screen, id, surface, before, grown); !failed.empty()) {
            reason = "the X server refused " + kind_ + " " + surface.name + " at " + surface.area.text() +
                     " (" + failed + ")";
            for (DisplayID done : shown) {
                if (auto was = surfaces_.find(done); was != surfaces_.end())
                    showSurface(screen, done, was->second, &next.at(done), grown);
                else
                    hideSurface(screen, done, next.at(done));
            }
            undoOutputs();
            return display_error::cannotComplete;
        }
        shown.push_back(id);
    }
    for (const auto& [id, surface] : surfaces_)
        if (!next.count(id)) hideSurface(screen, id, surface);
    for (auto& [id, output] : outputs_)
        output.area = outputsAfter.at(id);
    offsetX_ += dx;
    offsetY_ += dy;
    surfaces_ = next;

    if (!(target == grown)) {
        if (std::string failed = screen.setSize(target); !failed.empty())
            logPlain("Lumivane: the X screen stays " + pixelsText(grown.width, grown.height) + ", not " +
                     pixelsText(target.width, target.height) + " (" + failed + ")");
    }
    if (surfaces_.empty() && former_) {
        const auto before = former_;
        former_.reset();
        storeFormerLocked(screen, before);
    }
    return display_error::success;
}

void RandrDisplaySystem::restoreLocked() {
    if (surfaces_.empty() && !former_) return;
    const RandrScreen screen(display_);
    prepareLocked(screen);
    std::string reason;
    if (commitLocked(screen, {}, reason) != display_error::success)
        logPlain("Lumivane: the X screen was not restored: " + reason);
}

} // namespace lumivane
