#include "platform/linux/RandrMonitorDisplaySystem.h"

#include "platform/UnifiedLog.h"
#include "platform/UserDefaults.h"
#include "platform/linux/CaptureArea.h"
#include "platform/linux/TerminationRestore.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace lumivane {

namespace {

std::string xDisplayOrEnvironment(std::optional<std::string> display) {
    if (display) return *display;
    const char* env = std::getenv("DISPLAY");
    return env ? env : "";
}

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// The process that made a monitor of ours, from its name; absent for a name not ours.
std::optional<pid_t> ownerOf(const std::string& monitorName) {
    const std::string prefix = RandrMonitorDisplaySystem::kMonitorPrefix;
    if (monitorName.rfind(prefix, 0) != 0) return std::nullopt;
    const size_t end = monitorName.find(':', prefix.size());
    if (end == std::string::npos || end == prefix.size() || end - prefix.size() > 9) return std::nullopt;
    pid_t pid = 0;
    for (size_t i = prefix.size(); i < end; ++i) {
        if (monitorName[i] < '0' || monitorName[i] > '9') return std::nullopt;
        pid = pid * 10 + (monitorName[i] - '0');
    }
    return pid;
}

bool alive(pid_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

int rounded(double value) {
    return static_cast<int>(std::clamp(std::lround(value), -32768L, 32767L));
}

} // namespace

// A virtual display is a monitor of the main screen; it exists from the first applied settings
// until this object goes.
class RandrMonitorDisplaySystem::Virtual final : public VirtualDisplay {
public:
    Virtual(std::shared_ptr<RandrMonitorDisplaySystem> system, VirtualDisplayDescriptor descriptor)
        : system_(std::move(system)), descriptor_(std::move(descriptor)) {}
    ~Virtual() override {
        if (id_ != 0) system_->removeVirtual(id_);
    }

    bool applySettings(const VirtualDisplaySettings& settings) override {
        if (!acceptsSettings(settings, descriptor_)) return false;
        auto modes = modesFor(settings);
        const auto& first = modes.front();
        if (first.pixelWidth * first.pixelHeight > kMaxVirtualDisplayPixels) return false;
        if (id_ != 0) return system_->replaceVirtualModes(id_, std::move(modes));
        id_ = system_->addVirtual(descriptor_, std::move(modes));
        return id_ != 0;
    }

    DisplayID displayID() const override { return id_; }
    const VirtualDisplayDescriptor& descriptor() const override { return descriptor_; }

private:
    std::shared_ptr<RandrMonitorDisplaySystem> system_;
    VirtualDisplayDescriptor descriptor_;
    DisplayID id_ = 0;
};

RandrMonitorDisplaySystem::RandrMonitorDisplaySystem(std::optional<std::string> xDisplay,
                                                     UserDefaults* defaults)
    : display_(xDisplayOrEnvironment(std::move(xDisplay))),
      defaults_(defaults ? *defaults : UserDefaults::standard()) {
    if (display_.empty()) return;
    RandrScreen screen(display_);
    if (!screen.hasMonitors()) {
        logPlain("Lumivane: X display " + display_ + " has no RandR 1.5 monitors");
        return;
    }
    usable_ = true;
    {
        std::lock_guard lock(xMutex_);
        recoverAfterCrash(screen);
    }
    listOutputs(screen);
    terminationToken_ = TerminationRestore::add([this] {
        std::lock_guard lock(xMutex_);
        restoreLocked();
        ended_ = true;
    });
}

RandrMonitorDisplaySystem::~RandrMonitorDisplaySystem() {
    if (terminationToken_) TerminationRestore::remove(terminationToken_);
    std::lock_guard lock(xMutex_);
    restoreLocked();
}

bool RandrMonitorDisplaySystem::suits(const std::string& xDisplay, int roomWidth, int roomHeight) {
    if (xDisplay.empty()) return false;
    RandrScreen screen(xDisplay);
    if (!screen.hasMonitors()) return false;
    const auto size = screen.size();
    const auto range = screen.sizeRange();
    return size && range && range->second.width >= size->width + roomWidth &&
           range->second.height >= std::max(size->height, roomHeight);
}

void RandrMonitorDisplaySystem::recoverAfterCrash(const RandrScreen& screen) {
    bool othersRemain = false;
    for (const auto& monitor : screen.monitors()) {
        const auto owner = ownerOf(monitor.name);
        if (!owner) continue;
        if (alive(*owner)) {
            othersRemain = true;
            continue;
        }
        const std::string failed = screen.deleteMonitor(monitor.name);
        logPlain("Lumivane: removed monitor " + monitor.name + " left by an earlier run" +
                 (failed.empty() ? std::string() : " (failed: " + failed + ")"));
    }
    const auto stored = defaults_.stringDictionary(kFormerScreenKey);
    if (!stored || othersRemain) return;
    const auto number = [&](const char* field) -> std::optional<int64_t> {
        auto it = stored->find(field);
        if (it == stored->end()) return std::nullopt;
        char* end = nullptr;
        errno = 0;
        const long long value = std::strtoll(it->second.c_str(), &end, 10);
        if (errno || end == it->second.c_str() || *end || value <= 0 || value > 65535) return std::nullopt;
        return value;
    };
    auto display = stored->find("display");
    if (display == stored->end() || display->second != display_) return;
    const auto w = number("width"), h = number("height"), mw = number("mmWidth"), mh = number("mmHeight");
    if (!w || !h || !mw || !mh) {
        logPlain("Lumivane: the stored former screen size is unreadable; left as it is");
        defaults_.remove(kFormerScreenKey);
        return;
    }
    const RandrScreen::Size former{int(*w), int(*h), uint32_t(*mw), uint32_t(*mh)};
    if (screen.size() != former) {
        const std::string failed = screen.setSize(former);
        logPlain("Lumivane: restored the X screen to " + sizeText(former.width, former.height) +
                 " after an earlier run" + (failed.empty() ? std::string() : " (failed: " + failed + ")"));
    }
    defaults_.remove(kFormerScreenKey);
}

void RandrMonitorDisplaySystem::listOutputs(const RandrScreen& screen) {
    auto outputs = screen.outputs();
    if (outputs.empty()) {
        // No CRTC shows a picture (a bare virtual server): the whole screen is the main display.
        const auto size = screen.size();
        if (!size) return;
        outputs.push_back({"screen", {0, 0, size->width, size->height}, 60, true});
    }
    offsetX_ = outputs.front().area.x;
    offsetY_ = outputs.front().area.y;
    for (size_t i = 0; i < outputs.size(); ++i) {
        const auto& output = outputs[i];
        const int64_t w = output.area.width, h = output.area.height;
        Record record;
        record.id = allocateDisplayID();
        record.modes = {DisplayMode{w, h, w, h, output.refreshRate}};
        record.builtin = RandrScreen::isBuiltinConnector(output.name);
        record.preferredMain = i == 0;
        record.xDisplay = display_;
        record.x = output.area.x - offsetX_;
        record.y = output.area.y - offsetY_;
        {
            std::lock_guard lock(xMutex_);
            outputs_[record.id] = output.area;
        }
        addDisplay(std::move(record), true);
    }
}

std::unique_ptr<VirtualDisplay>
RandrMonitorDisplaySystem::createVirtualDisplay(const VirtualDisplayDescriptor& descriptor) {
    if (!usable_ || !acceptsDescriptor(descriptor)) return nullptr;
    auto self = std::static_pointer_cast<RandrMonitorDisplaySystem>(shared_from_this());
    return std::make_unique<Virtual>(std::move(self), descriptor);
}

int RandrMonitorDisplaySystem::rightEdgeLocked() const {
    int right = 0;
    for (const auto& [id, area] : outputs_)
        right = std::max(right, area.x + area.width);
    for (const auto& [id, monitor] : monitors_)
        right = std::max(right, monitor.area.x + monitor.area.width);
    return right;
}

DisplayID RandrMonitorDisplaySystem::addVirtual(const VirtualDisplayDescriptor& descriptor,
                                                std::vector<DisplayMode> modes) {
    Record record;
    {
        std::lock_guard lock(xMutex_);
        record.id = allocateDisplayID();
        const ScreenRect area{rightEdgeLocked(), offsetY_, int(modes.front().pixelWidth),
                              int(modes.front().pixelHeight)};
        Monitors next = monitors_;
        next[record.id] = {kMonitorPrefix + std::to_string(::getpid()) + ":" + std::to_string(record.id) +
                               ":" + descriptor.name,
                           area};
        std::string reason;
        if (commitLocked(next, reason) != display_error::success) {
            logPlain("Lumivane: no RandR monitor for virtual display \"" + descriptor.name + "\" (" +
                     sizeText(area.width, area.height) + "): " + reason);
            return kNullDirectDisplay;
        }
        record.x = area.x - offsetX_;
        record.y = area.y - offsetY_;
    }
    record.modes = std::move(modes);
    record.xDisplay = display_;
    const DisplayID id = record.id;
    addDisplay(std::move(record), true);
    return id;
}

bool RandrMonitorDisplaySystem::replaceVirtualModes(DisplayID display, std::vector<DisplayMode> modes) {
    {
        std::lock_guard lock(xMutex_);
        auto it = monitors_.find(display);
        if (it == monitors_.end()) return false;
        if (mirrorsDisplay(display) == kNullDirectDisplay) {
            Monitors next = monitors_;
            next[display].area.width = int(modes.front().pixelWidth);
            next[display].area.height = int(modes.front().pixelHeight);
            std::string reason;
            if (commitLocked(next, reason) != display_error::success) {
                logPlain("Lumivane: RandR monitor " + it->second.name + " not resized: " + reason);
                return false;
            }
        }
    }
    replaceModes(display, std::move(modes));
    return true;
}

void RandrMonitorDisplaySystem::removeVirtual(DisplayID display) {
    removeDisplay(display);
    std::lock_guard lock(xMutex_);
    if (!monitors_.count(display)) return;
    Monitors next = monitors_;
    next.erase(display);
    std::string reason;
    if (commitLocked(next, reason) != display_error::success)
        logPlain("Lumivane: RandR monitor of display " + std::to_string(display) + " not removed: " + reason);
}

DisplayError RandrMonitorDisplaySystem::applyMode(DisplayID display, const DisplayMode& mode,
                                                  const std::string&) {
    std::lock_guard lock(xMutex_);
    auto it = monitors_.find(display);
    // A physical display lists only the mode it has; the desktop sets its modes.
    if (it == monitors_.end()) return display_error::success;
    // A mirroring monitor keeps its master's area.
    if (mirrorsDisplay(display) != kNullDirectDisplay) return display_error::success;
    Monitors next = monitors_;
    next[display].area.width = int(mode.pixelWidth);
    next[display].area.height = int(mode.pixelHeight);
    std::string reason;
    if (DisplayError rc = commitLocked(next, reason); rc != display_error::success) {
        logPlain("Lumivane: RandR monitor " + it->second.name + " not resized: " + reason);
        return rc;
    }
    return display_error::success;
}

DisplayError RandrMonitorDisplaySystem::applyArrangement(const std::vector<Record>& proposed) {
    std::lock_guard lock(xMutex_);
    Monitors next = monitors_;
    for (const auto& record : proposed) {
        if (auto output = outputs_.find(record.id); output != outputs_.end()) {
            if (record.mirrorOf != kNullDirectDisplay || rounded(record.x) != output->second.x - offsetX_ ||
                rounded(record.y) != output->second.y - offsetY_) {
                logPlain("Lumivane: the desktop's own displays stay where they are (display " +
                         std::to_string(record.id) + ")");
                return display_error::cannotComplete;
            }
        }
    }
    for (const auto& record : proposed) {
        auto monitor = next.find(record.id);
        if (monitor == next.end()) continue;
        ScreenRect& area = monitor->second.area;
        if (record.mirrorOf != kNullDirectDisplay) {
            // Over its master's area, which is an output's or (set below or already) a monitor's.
            if (auto output = outputs_.find(record.mirrorOf); output != outputs_.end())
                area = output->second;
            else if (auto master = next.find(record.mirrorOf); master != next.end())
                area = master->second.area;
            continue;
        }
        if (record.currentMode < record.modes.size()) {
            area.width = int(record.modes[record.currentMode].pixelWidth);
            area.height = int(record.modes[record.currentMode].pixelHeight);
        }
        area.x = rounded(record.x) + offsetX_;
        area.y = rounded(record.y) + offsetY_;
    }
    std::string reason;
    if (DisplayError rc = commitLocked(next, reason); rc != display_error::success) {
        logPlain("Lumivane: RandR monitors not arranged: " + reason);
        return rc;
    }
    return display_error::success;
}

std::string RandrMonitorDisplaySystem::captureDisplayName(DisplayID display) const {
    std::lock_guard lock(xMutex_);
    if (auto monitor = monitors_.find(display); monitor != monitors_.end())
        return CaptureArea{display_, monitor->second.area}.name();
    if (auto output = outputs_.find(display); output != outputs_.end())
        return CaptureArea{display_, output->second}.name();
    return {};
}

// ---- the screen ------------------------------------------------------------------------------

void RandrMonitorDisplaySystem::storeFormerLocked() {
    if (!former_) {
        defaults_.remove(kFormerScreenKey);
        return;
    }
    defaults_.setStringDictionary(kFormerScreenKey, {{"display", display_},
                                                     {"width", std::to_string(former_->width)},
                                                     {"height", std::to_string(former_->height)},
                                                     {"mmWidth", std::to_string(former_->mmWidth)},
                                                     {"mmHeight", std::to_string(former_->mmHeight)}});
}

DisplayError RandrMonitorDisplaySystem::commitLocked(const Monitors& next, std::string& reason) {
    if (ended_) {
        reason = "the program is ending";
        return display_error::cannotComplete;
    }
    RandrScreen screen(display_);
    const auto now = screen.size();
    const auto range = screen.sizeRange();
    if (!now || !range) {
        reason = "X display " + display_ + " does not answer";
        return display_error::cannotComplete;
    }
    const RandrScreen::Size base = former_ ? *former_ : *now;
    RandrScreen::Size target = base;
    for (const auto& [id, monitor] : next) {
        const ScreenRect& a = monitor.area;
        if (a.x < 0 || a.y < 0) {
            reason = "a monitor cannot reach left of or above the screen (" + std::to_string(a.x) + ", " +
                     std::to_string(a.y) + ")";
            return display_error::rangeCheck;
        }
        target.width = std::max(target.width, a.x + a.width);
        target.height = std::max(target.height, a.y + a.height);
    }
    if (target.width > range->second.width || target.height > range->second.height) {
        reason = "the screen would be " + sizeText(target.width, target.height) + " but can grow to " +
                 sizeText(range->second.width, range->second.height) + " at most";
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
        storeFormerLocked();
    }
    const auto undoRecord = [&] {
        if (!firstGrowth) return;
        former_.reset();
        storeFormerLocked();
    };
    RandrScreen::Size grown = *now;
    grown.width = std::max(now->width, target.width);
    grown.height = std::max(now->height, target.height);
    if (grown.width != now->width || grown.height != now->height) {
        grown.mmWidth = mm(grown.width, base.width, base.mmWidth);
        grown.mmHeight = mm(grown.height, base.height, base.mmHeight);
        if (std::string failed = screen.setSize(grown); !failed.empty()) {
            reason = "the X server refused the screen size " + sizeText(grown.width, grown.height) + " (" +
                     failed + ")";
            undoRecord();
            return display_error::cannotComplete;
        }
    }

    // Monitors: changed and new ones are set, gone ones deleted; a refusal puts the old ones back.
    std::vector<DisplayID> set;
    for (const auto& [id, monitor] : next) {
        auto old = monitors_.find(id);
        if (old != monitors_.end() && old->second.area == monitor.area) continue;
        if (std::string failed = screen.setMonitor(monitor.name, monitor.area, grown); !failed.empty()) {
            reason = "the X server refused monitor " + monitor.name + " at " +
                     sizeText(monitor.area.width, monitor.area.height) + "+" +
                     std::to_string(monitor.area.x) + "+" + std::to_string(monitor.area.y) + " (" + failed +
                     ")";
            for (DisplayID done : set) {
                if (auto before = monitors_.find(done); before != monitors_.end())
                    screen.setMonitor(before->second.name, before->second.area, grown);
                else
                    screen.deleteMonitor(next.at(done).name);
            }
            if (!(grown == *now)) screen.setSize(*now);
            undoRecord();
            return display_error::cannotComplete;
        }
        set.push_back(id);
    }
    for (const auto& [id, monitor] : monitors_)
        if (!next.count(id)) screen.deleteMonitor(monitor.name);
    monitors_ = next;

    if (!(target == grown)) {
        if (std::string failed = screen.setSize(target); !failed.empty())
            logPlain("Lumivane: the X screen stays " + sizeText(grown.width, grown.height) + ", not " +
                     sizeText(target.width, target.height) + " (" + failed + ")");
    }
    if (monitors_.empty() && former_) {
        former_.reset();
        storeFormerLocked();
    }
    return display_error::success;
}

void RandrMonitorDisplaySystem::restoreLocked() {
    if (monitors_.empty() && !former_) return;
    std::string reason;
    if (commitLocked({}, reason) != display_error::success)
        logPlain("Lumivane: the X screen was not restored: " + reason);
}

} // namespace lumivane
