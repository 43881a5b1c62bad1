#include "platform/linux/RandrRecovery.h"

#include "platform/UnifiedLog.h"
#include "platform/linux/RandrOutputs.h"
#include "platform/linux/RandrOwnership.h"
#include "platform/linux/RandrScreen.h"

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

} // namespace

void recoverLeftDisplays(const std::string& xDisplay) {
    if (xDisplay.empty()) return;
    RandrScreen screen(xDisplay);
    if (!screen.hasMonitors()) return;
    const RandrOwnership record(screen.connection(), screen.root());
    const RandrOutputs outputs(screen);
    std::vector<RandrOwnedItem> live;
    std::optional<RandrScreen::Size> former;
    bool changed = false;
    for (const auto& item : record.items()) {
        if (item.owner.alive()) {
            live.push_back(item);
            continue;
        }
        changed = true;
        switch (item.kind) {
        case RandrOwnedItem::Kind::output: {
            std::istringstream in(item.value);
            std::string output, mode;
            in >> output >> mode;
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
