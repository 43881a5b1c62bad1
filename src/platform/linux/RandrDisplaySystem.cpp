#include "platform/linux/RandrDisplaySystem.h"

#include "platform/UnifiedLog.h"
#include "platform/UserDefaults.h"
#include "platform/linux/CaptureArea.h"
#include "platform/linux/RandrOwnership.h"
#include "platform/linux/RandrRecovery.h"
#include "platform/linux/TerminationRestore.h"
#include "platform/linux/WindowEvacuation.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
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

int rounded(double value) {
    return static_cast<int>(std::clamp(std::lround(value), -32768L, 32767L));
}

// A name fit for the record on the root window: one line, no control characters.
std::string surfaceNamePart(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
    return text;
}

RandrOwnedItem screenItem(const RandrScreen::Size& size) {
    return {RandrOwner::self(), RandrOwnedItem::Kind::screen,
            std::to_string(size.width) + " " + std::to_string(size.height) + " " +
                std::to_string(size.mmWidth) + " " + std::to_string(size.mmHeight)};
}

} // namespace

// A virtual display is a surface of the main screen; it exists from the first applied settings
// until this object goes.
class RandrDisplaySystem::Virtual final : public VirtualDisplay {
public:
    Virtual(std::shared_ptr<RandrDisplaySystem> system, VirtualDisplayDescriptor descriptor)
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
    std::shared_ptr<RandrDisplaySystem> system_;
    VirtualDisplayDescriptor descriptor_;
    DisplayID id_ = 0;
};

RandrDisplaySystem::RandrDisplaySystem(std::optional<std::string> xDisplay, UserDefaults* defaults,
                                       std::string kind)
    : display_(xDisplayOrEnvironment(std::move(xDisplay))),
      defaults_(defaults ? *defaults : UserDefaults::standard()), kind_(std::move(kind)) {}

void RandrDisplaySystem::start() {
    if (display_.empty()) return;
    recoverLeftDisplays(display_);
    RandrScreen screen(display_);
    if (!screen.hasMonitors()) {
        logPlain("Lumivane: X display " + display_ + " has no RandR 1.5");
        return;
    }
    usable_ = true;
    {
        std::lock_guard lock(xMutex_);
        recoverStoredScreen(screen);
    }
    listOutputs(screen);
    terminationToken_ = TerminationRestore::add([this] {
        std::lock_guard lock(xMutex_);
        restoreLocked();
        ended_ = true;
    });
}

void RandrDisplaySystem::finish() {
    if (terminationToken_) TerminationRestore::remove(terminationToken_);
    terminationToken_ = 0;
    std::lock_guard lock(xMutex_);
    restoreLocked();
}

RandrDisplaySystem::~RandrDisplaySystem() = default;

bool RandrDisplaySystem::hasRoom(const std::string& xDisplay, int roomWidth, int roomHeight) {
    if (xDisplay.empty()) return false;
    RandrScreen screen(xDisplay);
    if (!screen.hasMonitors()) return false;
    const auto size = screen.size();
    const auto range = screen.sizeRange();
    return size && range && range->second.width >= size->width + roomWidth &&
           range->second.height >= std::max(size->height, roomHeight);
}

// The size a run kept in the person's settings, for runs from before the record on the root window.
void RandrDisplaySystem::recoverStoredScreen(const RandrScreen& screen) {
    const auto stored = defaults_.stringDictionary(kFormerScreenKey);
    if (!stored) return;
    for (const auto& monitor : screen.monitors())
        if (monitor.name.rfind(kSurfacePrefix, 0) == 0) return; // a live run holds the screen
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

void RandrDisplaySystem::listOutputs(const RandrScreen& screen) {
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
RandrDisplaySystem::createVirtualDisplay(const VirtualDisplayDescriptor& descriptor) {
    if (!usable_ || !acceptsDescriptor(descriptor)) return nullptr;
    auto self = std::static_pointer_cast<RandrDisplaySystem>(shared_from_this());
    return std::make_unique<Virtual>(std::move(self), descriptor);
}

int RandrDisplaySystem::rightEdgeLocked() const {
    int right = 0;
    for (const auto& [id, area] : outputs_)
        right = std::max(right, area.x + area.width);
    for (const auto& [id, surface] : surfaces_)
        right = std::max(right, surface.area.x + surface.area.width);
    return right;
}

ScreenRect RandrDisplaySystem::mainAreaLocked() const {
    const DisplayID main = mainDisplay();
    if (auto output = outputs_.find(main); output != outputs_.end()) return output->second;
    return outputs_.empty() ? ScreenRect{} : outputs_.begin()->second;
}

DisplayID RandrDisplaySystem::addVirtual(const VirtualDisplayDescriptor& descriptor,
                                         std::vector<DisplayMode> modes) {
    Record record;
    {
        std::lock_guard lock(xMutex_);
        record.id = allocateDisplayID();
        const auto& mode = modes.front();
        const ScreenRect area{rightEdgeLocked(), offsetY_, int(mode.pixelWidth), int(mode.pixelHeight)};
        Surfaces next = surfaces_;
        next[record.id] = {kSurfacePrefix + std::to_string(::getpid()) + ":" + std::to_string(record.id) +
                               ":" + surfaceNamePart(descriptor.name),
                           area, mode.refreshRate};
        std::string reason;
        if (commitLocked(next, reason) != display_error::success) {
            logPlain("Lumivane: no RandR " + kind_ + " for virtual display \"" + descriptor.name + "\" (" +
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

bool RandrDisplaySystem::replaceVirtualModes(DisplayID display, std::vector<DisplayMode> modes) {
    {
        std::lock_guard lock(xMutex_);
        auto it = surfaces_.find(display);
        if (it == surfaces_.end()) return false;
        if (mirrorsDisplay(display) == kNullDirectDisplay) {
            Surfaces next = surfaces_;
            next[display].area.width = int(modes.front().pixelWidth);
            next[display].area.height = int(modes.front().pixelHeight);
            next[display].refreshRate = modes.front().refreshRate;
            std::string reason;
            if (commitLocked(next, reason) != display_error::success) {
                logPlain("Lumivane: RandR " + kind_ + " " + it->second.name + " not resized: " + reason);
                return false;
            }
        }
    }
    replaceModes(display, std::move(modes));
    return true;
}

void RandrDisplaySystem::removeVirtual(DisplayID display) {
    removeDisplay(display);
    std::lock_guard lock(xMutex_);
    if (!surfaces_.count(display)) return;
    Surfaces next = surfaces_;
    next.erase(display);
    std::string reason;
    if (commitLocked(next, reason) != display_error::success)
        logPlain("Lumivane: RandR " + kind_ + " of display " + std::to_string(display) +
                 " not removed: " + reason);
}

DisplayError RandrDisplaySystem::applyMode(DisplayID display, const DisplayMode& mode, const std::string&) {
    std::lock_guard lock(xMutex_);
    auto it = surfaces_.find(display);
    // A physical display lists only the mode it has; the desktop sets its modes.
    if (it == surfaces_.end()) return display_error::success;
    // A mirroring surface keeps its master's area.
    if (mirrorsDisplay(display) != kNullDirectDisplay) return display_error::success;
    Surfaces next = surfaces_;
    next[display].area.width = int(mode.pixelWidth);
    next[display].area.height = int(mode.pixelHeight);
    next[display].refreshRate = mode.refreshRate;
    std::string reason;
    if (DisplayError rc = commitLocked(next, reason); rc != display_error::success) {
        logPlain("Lumivane: RandR " + kind_ + " " + it->second.name + " not resized: " + reason);
        return rc;
    }
    return display_error::success;
}

DisplayError RandrDisplaySystem::applyArrangement(const std::vector<Record>& proposed) {
    std::lock_guard lock(xMutex_);
    Surfaces next = surfaces_;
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
        auto surface = next.find(record.id);
        if (surface == next.end()) continue;
        ScreenRect& area = surface->second.area;
        if (record.mirrorOf != kNullDirectDisplay) {
            // Over its master's area, which is an output's or (set below or already) a surface's.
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
        logPlain("Lumivane: RandR " + kind_ + "s not arranged: " + reason);
        return rc;
    }
    return display_error::success;
}

std::string RandrDisplaySystem::captureDisplayName(DisplayID display) const {
    std::lock_guard lock(xMutex_);
    if (auto surface = surfaces_.find(display); surface != surfaces_.end())
        return CaptureArea{display_, surface->second.area}.name();
    if (auto output = outputs_.find(display); output != outputs_.end())
        return CaptureArea{display_, output->second}.name();
    return {};
}

// ---- the screen ------------------------------------------------------------------------------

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

DisplayError RandrDisplaySystem::commitLocked(const Surfaces& next, std::string& reason) {
    if (ended_) {
        reason = "the program is ending";
        return display_error::cannotComplete;
    }
    RandrScreen screen(display_);
    if (connectionLost_ && screen.connected()) rejoinLocked(screen);
    const auto now = screen.size();
    const auto range = screen.sizeRange();
    if (!now || !range) {
        connectionLost_ = true;
        reason = "X display " + display_ + " does not answer";
        return display_error::cannotComplete;
    }
    const RandrScreen::Size base = former_ ? *former_ : *now;
    RandrScreen::Size target = base;
    for (const auto& [id, surface] : next) {
        const ScreenRect& a = surface.area;
        if (a.x < 0 || a.y < 0) {
            reason = "a " + kind_ + " cannot reach left of or above the screen (" + std::to_string(a.x) +
                     ", " + std::to_string(a.y) + ")";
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
            reason = "the X server refused the screen size " + sizeText(grown.width, grown.height) + " (" +
                     failed + ")";
            undoRecord();
            return display_error::cannotComplete;
        }
    }

    // Surfaces: changed and new ones are shown, gone ones hidden; a refusal puts the old ones back.
    std::vector<DisplayID> shown;
    for (const auto& [id, surface] : next) {
        auto old = surfaces_.find(id);
        const Surface* before = old != surfaces_.end() ? &old->second : nullptr;
        if (before && before->area == surface.area && before->refreshRate == surface.refreshRate) continue;
        if (std::string failed = showSurface(screen, id, surface, before, grown); !failed.empty()) {
            reason = "the X server refused " + kind_ + " " + surface.name + " at " +
                     sizeText(surface.area.width, surface.area.height) + "+" +
                     std::to_string(surface.area.x) + "+" + std::to_string(surface.area.y) + " (" + failed +
                     ")";
            for (DisplayID done : shown) {
                if (auto was = surfaces_.find(done); was != surfaces_.end())
                    showSurface(screen, done, was->second, &next.at(done), grown);
                else
                    hideSurface(screen, done, next.at(done));
            }
            if (!(grown == *now)) screen.setSize(*now);
            undoRecord();
            return display_error::cannotComplete;
        }
        shown.push_back(id);
    }
    for (const auto& [id, surface] : surfaces_) {
        if (next.count(id)) continue;
        // Nothing is left stranded where the picture is about to stop (a mirror's area stays shown).
        const ScreenRect& a = surface.area; // clang before 16 cannot capture a structured binding
        const bool shownElsewhere = std::any_of(outputs_.begin(), outputs_.end(), [&a](const auto& output) {
            const ScreenRect& o = output.second;
            return a.x < o.x + o.width && o.x < a.x + a.width && a.y < o.y + o.height && o.y < a.y + a.height;
        });
        if (!shownElsewhere)
            moveWindowsOff(screen.connection(), screen.root(), surface.area, mainAreaLocked());
        hideSurface(screen, id, surface);
    }
    surfaces_ = next;

    if (!(target == grown)) {
        if (std::string failed = screen.setSize(target); !failed.empty())
            logPlain("Lumivane: the X screen stays " + sizeText(grown.width, grown.height) + ", not " +
                     sizeText(target.width, target.height) + " (" + failed + ")");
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
    std::string reason;
    if (commitLocked({}, reason) != display_error::success)
        logPlain("Lumivane: the X screen was not restored: " + reason);
}

} // namespace lumivane
