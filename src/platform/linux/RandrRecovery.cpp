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

// How far the person's outputs move so that the screen can shrink to its former size again: a
// display of a dead run left of or above them pushed them there (the person's own arranging,
// or the run's), and without it they go back to the screen's corner.
std::pair<int, int> shiftBack(const std::vector<RandrScreen::Output>& persons,
                              const RandrScreen::Size& former) {
    if (persons.empty()) return {0, 0};
    int left = persons.front().area.x, top = persons.front().area.y, right = 0, bottom = 0;
    for (const auto& o : persons) {
        left = std::min(left, o.area.x);
        top = std::min(top, o.area.y);
        right = std::max(right, o.area.x + o.area.width);
        bottom = std::max(bottom, o.area.y + o.area.height);
    }
    return {right > former.width ? -left : 0, bottom > former.height ? -top : 0};
}

// Windows on what a dead run left go to the main screen before it goes, as they do when a run
// ends cleanly: a window there would be stranded off the person's screens. An area one of the
// person's outputs also shows wholly (a mirror) keeps its windows. Where the person's outputs
// move back, their windows move with them.
void moveWindows(const RandrScreen& screen, const std::vector<RandrScreen::Output>& before,
                 const std::vector<RandrScreen::Output>& after, const std::vector<ScreenRect>& leaving) {
    if (after.empty()) return;
    std::vector<WindowMove> moves;
    for (size_t i = 0; i < before.size(); ++i)
        if (!(before[i].area == after[i].area)) moves.push_back({before[i].area, after[i].area});
    std::string from;
    for (const auto& area : leaving) {
        const bool shownElsewhere = std::any_of(before.begin(), before.end(),
                                                [&area](const auto& o) { return o.area.contains(area); });
        if (shownElsewhere) continue;
        moves.push_back({area, after.front().area}); // the primary one is first
        from += (from.empty() ? " from " : ", ") + area.text();
    }
    if (const int moved = moveWindowsWith(screen.connection(), screen.root(), moves))
        note("moved " + std::to_string(moved) + (moved == 1 ? " window" : " windows") +
             " to the main screen" + from);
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
    std::vector<bool> dead;
    for (const auto& item : items)
        dead.push_back(!item.owner.alive());

    // What dead runs show (their outputs' areas and their monitors), and the outputs any run
    // shows a mode of its own on: those are none of the person's screens, dead or alive.
    std::vector<ScreenRect> leaving;
    std::set<std::string> deadMonitors, runsOutputs;
    std::optional<RandrScreen::Size> former;
    bool liveItems = false;
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        liveItems = liveItems || !dead[i];
        if (item.kind == RandrOwnedItem::Kind::output) {
            const auto [output, mode] = outputAndMode(item.value);
            const auto area = outputs.shownArea(output, mode);
            if (area) runsOutputs.insert(output);
            if (area && dead[i]) leaving.push_back(*area);
        } else if (item.kind == RandrOwnedItem::Kind::monitor && dead[i]) {
            deadMonitors.insert(item.value);
        } else if (item.kind == RandrOwnedItem::Kind::screen && dead[i] && !former) {
            // The first is the size from before any run grew the screen.
            former = recordedSize(item.value);
        }
    }
    bool liveMonitors = false;
    std::vector<std::string> leftMonitors;
    for (const auto& monitor : screen.monitors()) {
        const auto owner = monitorOwner(monitor.name);
        const bool alive = owner && owner->alive();
        liveMonitors = liveMonitors || alive;
        if (deadMonitors.count(monitor.name) || (owner && !alive)) leaving.push_back(monitor.area);
        if (owner && !alive) leftMonitors.push_back(monitor.name);
    }
    std::vector<RandrScreen::Output> persons;
    for (const auto& output : screen.outputs())
        if (!runsOutputs.count(output.name)) persons.push_back(output);
    const bool restoring = former && !liveItems && !liveMonitors && screen.size() != former;

    // The person's outputs back where the former size holds them; their windows go first, as
    // do those on what is left, so a window manager finds none off its outputs once they move.
    auto moved = persons;
    const auto [dx, dy] = restoring ? shiftBack(persons, *former) : std::pair{0, 0};
    for (auto& output : moved) {
        output.area.x += dx;
        output.area.y += dy;
    }
    moveWindows(screen, persons, moved, leaving);
    if (dx != 0 || dy != 0) {
        for (const auto& output : moved) {
            const std::string failed = outputs.moveOutput(output.name, output.area.x, output.area.y);
            note("moved output " + output.name + " to " + output.area.text() +
                 (failed.empty() ? std::string() : " (failed: " + failed + ")"));
        }
    }

    std::vector<RandrOwnedItem> live;
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        if (!dead[i]) {
            live.push_back(item);
            continue;
        }
        if (item.kind == RandrOwnedItem::Kind::output) {
            const auto [output, mode] = outputAndMode(item.value);
            for (const auto& line : outputs.release(output, mode))
                note(line);
        } else if (item.kind == RandrOwnedItem::Kind::monitor) {
            if (screen.deleteMonitor(item.value).empty()) note("removed monitor " + item.value);
        }
    }
    for (const auto& name : leftMonitors)
        if (screen.deleteMonitor(name).empty()) note("removed monitor " + name);
    if (restoring) {
        const std::string failed = screen.setSize(*former);
        note("restored the X screen to " + std::to_string(former->width) + "x" +
             std::to_string(former->height) + (failed.empty() ? std::string() : " (failed: " + failed + ")"));
    }
    if (live.size() != items.size()) record.replace(live);
}

} // namespace lumivane
