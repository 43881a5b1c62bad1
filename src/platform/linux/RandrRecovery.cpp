#include "platform/linux/RandrRecovery.h"

#include "platform/UnifiedLog.h"
#include "platform/linux/RandrOutputs.h"
#include "platform/linux/RandrOwnership.h"
#include "platform/linux/RandrScreen.h"
#include "platform/linux/WindowEvacuation.h"

#include <algorithm>
#include <set>
#include <sstream>

namespace lumivane {

namespace {

constexpr const char* kOwnMonitorPrefix = "lumivane:";

// The run named in a monitor's name ("lumivane:<pid>:…"), for monitors of runs that kept no record.
std::optional<RandrOwner> monitorOwner(const std::string& name) {
    if (name.rfind(kOwnMonitorPrefix, 0) != 0) return std::nullopt;
    const size_t start = std::string(kOwnMonitorPrefix).size();
    const size_t end = name.find(':', start);
    if (end == std::string::npos || end == start || end - start > 9) return std::nullopt;
    const std::string digits = name.substr(start, end - start);
    if (digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return RandrOwner{pid_t(std::stol(digits)), 0};
}

std::optional<RandrScreen::Size> recordedSize(const std::string& value) {
    std::istringstream in(value);
    long w = 0, h = 0, mw = 0, mh = 0;
    if (!(in >> w >> h >> mw >> mh) || w <= 0 || h <= 0 || w > 32767 || h > 32767 || mw < 0 || mh < 0 ||
        mw > 1000000 || mh > 1000000)
        return std::nullopt;
    return RandrScreen::Size{int(w), int(h), uint32_t(mw), uint32_t(mh)};
}

void note(const std::string& line) {
    logPlain("Lumivane: " + line + ", left by an earlier run");
}

bool overlaps(const ScreenRect& a, const ScreenRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Windows on what a dead run left go to the main screen before it goes, as they do when a run
// ends cleanly: a window there would be stranded off the person's screens. An area one of the
// person's outputs also shows (a mirror) keeps its windows.
void moveWindowsOffLeftAreas(const RandrScreen& screen, const std::vector<ScreenRect>& leaving) {
    const auto kept = screen.outputs(); // the primary one first
    if (leaving.empty() || kept.empty()) return;
    const ScreenRect main = kept.front().area;
    for (const auto& area : leaving) {
        const bool shownElsewhere =
            std::any_of(kept.begin(), kept.end(),
                        [&area](const RandrScreen::Output& o) { return overlaps(o.area, area); });
        if (shownElsewhere) continue;
        if (const int moved = moveWindowsOff(screen.connection(), screen.root(), area, main))
            note("moved " + std::to_string(moved) + (moved == 1 ? " window" : " windows") +
                 " to the main screen from " + std::to_string(area.width) + "x" +
                 std::to_string(area.height) + "+" + std::to_string(area.x) + "+" + std::to_string(area.y));
    }
}

// The output and the mode a record's output line names.
std::pair<std::string, std::string> outputAndMode(const std::string& value) {
    std::istringstream in(value);
    std::string output, mode;
    in >> output >> mode;
    return {output, mode};
}

} // namespace

void recoverLeftDisplays(const std::string& xDisplay) {
    if (xDisplay.empty()) return;
    RandrScreen screen(xDisplay);
    if (!screen.hasMonitors()) return;
    const RandrOwnership record(screen.connection(), screen.root());
    const RandrOutputs outputs(screen);
    const auto items = record.items();

    // What dead runs show: their outputs' areas and their monitors.
    std::vector<ScreenRect> leaving;
    std::set<std::string> deadMonitors;
    for (const auto& item : items) {
        if (item.owner.alive()) continue;
        if (item.kind == RandrOwnedItem::Kind::output) {
            const auto [output, mode] = outputAndMode(item.value);
            if (auto area = outputs.shownArea(output, mode)) leaving.push_back(*area);
        } else if (item.kind == RandrOwnedItem::Kind::monitor) {
            deadMonitors.insert(item.value);
        }
    }
    for (const auto& monitor : screen.monitors()) {
        const auto owner = monitorOwner(monitor.name);
        if (deadMonitors.count(monitor.name) || (owner && !owner->alive())) leaving.push_back(monitor.area);
    }
    moveWindowsOffLeftAreas(screen, leaving);

    std::vector<RandrOwnedItem> live;
    std::optional<RandrScreen::Size> former;
    bool changed = false;
    for (const auto& item : items) {
        if (item.owner.alive()) {
            live.push_back(item);
            continue;
        }
        changed = true;
        switch (item.kind) {
        case RandrOwnedItem::Kind::output: {
            const auto [output, mode] = outputAndMode(item.value);
            for (const auto& line : outputs.release(output, mode))
                note(line);
            break;
        }
        case RandrOwnedItem::Kind::monitor:
            if (screen.deleteMonitor(item.value).empty()) note("removed monitor " + item.value);
            break;
        case RandrOwnedItem::Kind::screen:
            // The first is the size from before any run grew the screen.
            if (!former) former = recordedSize(item.value);
            break;
        }
    }
    bool liveMonitors = false;
    for (const auto& monitor : screen.monitors()) {
        const auto owner = monitorOwner(monitor.name);
        if (!owner) continue;
        if (owner->alive()) {
            liveMonitors = true;
            continue;
        }
        if (screen.deleteMonitor(monitor.name).empty()) note("removed monitor " + monitor.name);
    }
    if (former && live.empty() && !liveMonitors && screen.size() != former) {
        const std::string failed = screen.setSize(*former);
        note("restored the X screen to " + std::to_string(former->width) + "x" +
             std::to_string(former->height) + (failed.empty() ? std::string() : " (failed: " + failed + ")"));
    }
    if (changed) record.replace(live);
}

} // namespace lumivane
