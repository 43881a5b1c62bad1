#include "platform/linux/RandrDisplaySystem.h"

#include "platform/UnifiedLog.h"
#include "platform/UserDefaults.h"
#include "platform/linux/CaptureArea.h"
#include "platform/linux/RandrRecovery.h"
#include "platform/linux/TerminationRestore.h"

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
    movable_ = !outputs.empty();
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
            outputs_[record.id] = output;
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
    for (const auto& [id, output] : outputs_)
        right = std::max(right, output.area.x + output.area.width);
    for (const auto& [id, surface] : surfaces_)
        right = std::max(right, surface.area.x + surface.area.width);
    return right;
}

ScreenRect RandrDisplaySystem::mainAreaLocked() const {
    const DisplayID main = mainDisplay();
    if (auto output = outputs_.find(main); output != outputs_.end()) return output->second.area;
    return outputs_.empty() ? ScreenRect{} : outputs_.begin()->second.area;
}

DisplayID RandrDisplaySystem::addVirtual(const VirtualDisplayDescriptor& descriptor,
                                         std::vector<DisplayMode> modes) {
    Record record;
    {
        std::lock_guard lock(xMutex_);
        const RandrScreen screen(display_);
        prepareLocked(screen);
        record.id = allocateDisplayID();
        const auto& mode = modes.front();
        const ScreenRect area{rightEdgeLocked(), offsetY_, int(mode.pixelWidth), int(mode.pixelHeight)};
        Surfaces next = surfaces_;
        next[record.id] = {kSurfacePrefix + std::to_string(::getpid()) + ":" + std::to_string(record.id) +
                               ":" + surfaceNamePart(descriptor.name),
                           area, mode.refreshRate};
        std::string reason;
        if (commitLocked(screen, next, reason) != display_error::success) {
            logPlain("Lumivane: no RandR " + kind_ + " for virtual display \"" + descriptor.name + "\" (" +
                     sizeText(area.width, area.height) + "): " + reason);
            return kNullDirectDisplay;
        }
        record.x = surfaces_.at(record.id).area.x - offsetX_;
        record.y = surfaces_.at(record.id).area.y - offsetY_;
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
        const RandrScreen screen(display_);
        prepareLocked(screen);
        auto it = surfaces_.find(display);
        if (it == surfaces_.end()) return false;
        if (mirrorsDisplay(display) == kNullDirectDisplay) {
            Surfaces next = surfaces_;
            next[display].area.width = int(modes.front().pixelWidth);
            next[display].area.height = int(modes.front().pixelHeight);
            next[display].refreshRate = modes.front().refreshRate;
            std::string reason;
            if (commitLocked(screen, next, reason) != display_error::success) {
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
    const RandrScreen screen(display_);
    prepareLocked(screen);
    Surfaces next = surfaces_;
    next.erase(display);
    std::string reason;
    if (commitLocked(screen, next, reason) != display_error::success)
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
    const RandrScreen screen(display_);
    prepareLocked(screen);
    Surfaces next = surfaces_;
    next[display].area.width = int(mode.pixelWidth);
    next[display].area.height = int(mode.pixelHeight);
    next[display].refreshRate = mode.refreshRate;
    std::string reason;
    if (DisplayError rc = commitLocked(screen, next, reason); rc != display_error::success) {
        logPlain("Lumivane: RandR " + kind_ + " " + it->second.name + " not resized: " + reason);
        return rc;
    }
    return display_error::success;
}

DisplayError RandrDisplaySystem::applyArrangement(const std::vector<Record>& proposed) {
    std::lock_guard lock(xMutex_);
    const RandrScreen screen(display_);
    prepareLocked(screen);
    Surfaces next = surfaces_;
    for (const auto& record : proposed) {
        if (auto output = outputs_.find(record.id); output != outputs_.end()) {
            if (record.mirrorOf != kNullDirectDisplay ||
                rounded(record.x) != output->second.area.x - offsetX_ ||
                rounded(record.y) != output->second.area.y - offsetY_) {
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
                area = output->second.area;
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
    if (DisplayError rc = commitLocked(screen, next, reason); rc != display_error::success) {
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
        return CaptureArea{display_, output->second.area}.name();
    return {};
}

void RandrDisplaySystem::refreshArrangement() {
    std::vector<std::pair<DisplayID, uint32_t>> changes;
    {
        std::lock_guard lock(xMutex_);
        if (!usable_ || ended_) return;
        const RandrScreen screen(display_);
        for (DisplayID moved : readBackLocked(screen))
            changes.push_back({moved, kDisplayMovedFlag | kDisplayDesktopShapeChangedFlag});
    }
    announce(changes);
}

} // namespace lumivane
