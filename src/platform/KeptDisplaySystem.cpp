#include "platform/KeptDisplaySystem.h"

#include <algorithm>
#include <cmath>

namespace lumivane {

std::optional<VirtualDisplayMode> VirtualDisplayMode::make(uint32_t width, uint32_t height,
                                                           double refreshRate) {
    if (width == 0 || height == 0 || width > kMaxVirtualDisplaySide || height > kMaxVirtualDisplaySide)
        return std::nullopt;
    if (!std::isfinite(refreshRate) || refreshRate <= 0) return std::nullopt;
    return VirtualDisplayMode{width, height, refreshRate};
}

std::vector<DisplayMode> KeptDisplaySystem::modesFor(const VirtualDisplaySettings& settings) {
    std::vector<DisplayMode> modes;
    for (const auto& m : settings.modes) {
        const int64_t w = m.width, h = m.height;
        if (settings.hiDPI) modes.push_back({w, h, 2 * w, 2 * h, m.refreshRate});
        modes.push_back({w, h, w, h, m.refreshRate});
    }
    return modes;
}

bool KeptDisplaySystem::acceptsDescriptor(const VirtualDisplayDescriptor& d) {
    const int64_t w = d.maxPixelsWide, h = d.maxPixelsHigh;
    return w > 0 && h > 0 && w <= kMaxVirtualDisplaySide && h <= kMaxVirtualDisplaySide &&
           w * h <= kMaxVirtualDisplayPixels;
}

bool KeptDisplaySystem::acceptsSettings(const VirtualDisplaySettings& settings,
                                        const VirtualDisplayDescriptor& d) {
    if (settings.modes.empty()) return false;
    for (const auto& m : modesFor(settings))
        if (m.pixelWidth <= 0 || m.pixelHeight <= 0 || m.pixelWidth > d.maxPixelsWide ||
            m.pixelHeight > d.maxPixelsHigh)
            return false;
    return true;
}

// ---- the table -------------------------------------------------------------------------------

const KeptDisplaySystem::Record* KeptDisplaySystem::find(DisplayID display) const {
    for (const auto& r : displays_)
        if (r.id == display) return &r;
    return nullptr;
}

KeptDisplaySystem::Record* KeptDisplaySystem::find(DisplayID display) {
    for (auto& r : displays_)
        if (r.id == display) return &r;
    return nullptr;
}

DisplayID KeptDisplaySystem::mainLocked() const {
    for (const auto& r : displays_)
        if (r.preferredMain) return r.id;
    for (const auto& r : displays_)
        if (r.mirrorOf == kNullDirectDisplay) return r.id;
    return kNullDirectDisplay;
}

DisplayID KeptDisplaySystem::mirrorRootLocked(DisplayID display) const {
    // Mirror sets are flat: a display mirrors a display that mirrors nothing.
    const Record* r = find(display);
    return r && r->mirrorOf != kNullDirectDisplay ? r->mirrorOf : display;
}

std::vector<DisplayID> KeptDisplaySystem::onlineDisplays() const {
    std::lock_guard lock(mutex_);
    std::vector<DisplayID> ids;
    for (const auto& r : displays_)
        ids.push_back(r.id);
    return ids;
}

std::vector<DisplayID> KeptDisplaySystem::activeDisplays() const {
    std::lock_guard lock(mutex_);
    std::vector<DisplayID> ids;
    for (const auto& r : displays_)
        if (r.mirrorOf == kNullDirectDisplay) ids.push_back(r.id);
    return ids;
}

DisplayID KeptDisplaySystem::mainDisplay() const {
    std::lock_guard lock(mutex_);
    return mainLocked();
}

DisplayRect KeptDisplaySystem::bounds(DisplayID display) const {
    std::lock_guard lock(mutex_);
    const Record* r = find(display);
    if (!r) return {};
    // A mirroring display sits where its master sits.
    const Record* at = r->mirrorOf != kNullDirectDisplay && find(r->mirrorOf) ? find(r->mirrorOf) : r;
    DisplayRect rect{at->x, at->y, 0, 0};
    if (r->currentMode < r->modes.size()) {
        rect.width = static_cast<double>(r->modes[r->currentMode].width);
        rect.height = static_cast<double>(r->modes[r->currentMode].height);
    }
    return rect;
}

bool KeptDisplaySystem::isBuiltin(DisplayID display) const {
    std::lock_guard lock(mutex_);
    const Record* r = find(display);
    return r && r->builtin;
}

bool KeptDisplaySystem::isInMirrorSet(DisplayID display) const {
    std::lock_guard lock(mutex_);
    const Record* r = find(display);
    if (!r) return false;
    if (r->mirrorOf != kNullDirectDisplay) return true;
    return std::any_of(displays_.begin(), displays_.end(),
                       [&](const Record& o) { return o.mirrorOf == display; });
}

DisplayID KeptDisplaySystem::mirrorsDisplay(DisplayID display) const {
    std::lock_guard lock(mutex_);
    const Record* r = find(display);
    return r ? r->mirrorOf : kNullDirectDisplay;
}

std::vector<DisplayMode> KeptDisplaySystem::allModes(DisplayID display) const {
    std::lock_guard lock(mutex_);
    const Record* r = find(display);
    return r ? r->modes : std::vector<DisplayMode>{};
}

std::optional<DisplayMode> KeptDisplaySystem::currentMode(DisplayID display) const {
    std::lock_guard lock(mutex_);
    const Record* r = find(display);
    if (!r || r->currentMode >= r->modes.size()) return std::nullopt;
    return r->modes[r->currentMode];
}

std::string KeptDisplaySystem::captureDisplayName(DisplayID display) const {
    std::lock_guard lock(mutex_);
    const Record* r = find(display);
    if (!r) return {};
    const Record* shown = find(mirrorRootLocked(display));
    return shown ? shown->xDisplay : r->xDisplay;
}

DisplayError KeptDisplaySystem::applyMode(DisplayID, const DisplayMode&, const std::string&) {
    return display_error::success;
}

DisplayError KeptDisplaySystem::setDisplayMode(DisplayID display, const DisplayMode& mode) {
    std::string xDisplay;
    {
        std::lock_guard lock(mutex_);
        const Record* r = find(display);
        if (!r || std::find(r->modes.begin(), r->modes.end(), mode) == r->modes.end())
            return display_error::illegalArgument;
        xDisplay = r->xDisplay;
    }
    if (DisplayError rc = applyMode(display, mode, xDisplay); rc != display_error::success) return rc;
    {
        std::lock_guard lock(mutex_);
        Record* r = find(display);
        if (!r) return display_error::illegalArgument;
        auto it = std::find(r->modes.begin(), r->modes.end(), mode);
        if (it == r->modes.end()) return display_error::illegalArgument;
        r->currentMode = static_cast<size_t>(it - r->modes.begin());
    }
    announce({{display, kDisplaySetModeFlag}});
    return display_error::success;
}

void KeptDisplaySystem::addDisplay(Record record, bool placed) {
    const DisplayID id = record.id;
    {
        std::lock_guard lock(mutex_);
        double right = 0;
        bool any = false;
        for (const auto& r : displays_) {
            if (r.currentMode >= r.modes.size()) continue;
            right = any ? std::max(right, r.x + static_cast<double>(r.modes[r.currentMode].width))
                        : r.x + static_cast<double>(r.modes[r.currentMode].width);
            any = true;
        }
        if (!placed) {
            record.x = any ? right : 0;
            record.y = 0;
        }
        displays_.push_back(std::move(record));
    }
    announce({{id, kDisplayAddFlag | kDisplayEnabledFlag}});
}

void KeptDisplaySystem::removeDisplay(DisplayID display) {
    std::vector<std::pair<DisplayID, uint32_t>> changes;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(displays_.begin(), displays_.end(),
                               [&](const Record& r) { return r.id == display; });
        if (it == displays_.end()) return;
        displays_.erase(it);
        changes.push_back({display, kDisplayRemoveFlag | kDisplayDisabledFlag});
        for (auto& r : displays_) {
            if (r.mirrorOf != display) continue;
            r.mirrorOf = kNullDirectDisplay;
            changes.push_back({r.id, kDisplayUnMirrorFlag});
        }
    }
    announce(changes);
}

bool KeptDisplaySystem::hasDisplay(DisplayID display) const {
    std::lock_guard lock(mutex_);
    return find(display) != nullptr;
}

void KeptDisplaySystem::replaceModes(DisplayID display, std::vector<DisplayMode> modes) {
    std::lock_guard lock(mutex_);
    if (Record* r = find(display)) {
        r->modes = std::move(modes);
        r->currentMode = 0;
    }
}

void KeptDisplaySystem::place(DisplayID display, double x, double y) {
    std::lock_guard lock(mutex_);
    if (Record* r = find(display)) {
        r->x = x;
        r->y = y;
    }
}

std::vector<KeptDisplaySystem::Record> KeptDisplaySystem::snapshot() const {
    std::lock_guard lock(mutex_);
    return displays_;
}

DisplayID KeptDisplaySystem::allocateDisplayID() {
    std::lock_guard lock(mutex_);
    while (nextID_ == kNullDirectDisplay || find(nextID_))
        ++nextID_;
    return nextID_++;
}

// ---- announcements ---------------------------------------------------------------------------

int KeptDisplaySystem::addReconfigurationCallback(ReconfigurationCallback callback) {
    if (!callback) return 0;
    std::lock_guard lock(callbackMutex_);
    int token = nextToken_++;
    callbacks_.emplace(token, std::move(callback));
    return token;
}

void KeptDisplaySystem::removeReconfigurationCallback(int token) {
    std::lock_guard lock(callbackMutex_);
    callbacks_.erase(token);
}

void KeptDisplaySystem::announce(const std::vector<std::pair<DisplayID, uint32_t>>& changes) {
    if (changes.empty()) return;
    std::vector<ReconfigurationCallback> callbacks;
    {
        std::lock_guard lock(callbackMutex_);
        for (const auto& [token, cb] : callbacks_)
            callbacks.push_back(cb);
    }
    for (const auto& cb : callbacks)
        for (const auto& [id, flags] : changes)
            cb(id, kDisplayBeginConfigurationFlag);
    for (const auto& cb : callbacks)
        for (const auto& [id, flags] : changes)
            cb(id, flags);
}

// ---- configuration transactions ----------------------------------------------------------------

class KeptDisplaySystem::Configuration final : public DisplayConfiguration {
public:
    explicit Configuration(KeptDisplaySystem& system) : system_(system) {}
    ~Configuration() override { cancel(); }

    DisplayError configureMirror(DisplayID display, DisplayID master) override {
        if (!open_) return display_error::illegalArgument;
        if (DisplayError rc = system_.injectedFault(Step::mirror); rc != display_error::success) return rc;
        if (!system_.hasDisplay(display) || display == master) return display_error::illegalArgument;
        if (master != kNullDirectDisplay && !system_.hasDisplay(master))
            return display_error::illegalArgument;
        ops_.push_back({Op::mirror, display, master, 0, 0});
        return display_error::success;
    }

    DisplayError configureOrigin(DisplayID display, int32_t x, int32_t y) override {
        if (!open_) return display_error::illegalArgument;
        if (DisplayError rc = system_.injectedFault(Step::origin); rc != display_error::success) return rc;
        if (!system_.hasDisplay(display)) return display_error::illegalArgument;
        ops_.push_back({Op::origin, display, kNullDirectDisplay, x, y});
        return display_error::success;
    }

    DisplayError complete(DisplayConfigureOption) override {
        if (!open_) return display_error::illegalArgument;
        if (DisplayError rc = system_.injectedFault(Step::complete); rc != display_error::success) return rc;
        std::vector<std::pair<DisplayID, uint32_t>> changes;
        {
            std::lock_guard arranging(system_.arrangeMutex_);
            std::vector<Record> table = system_.snapshot();
            changes = apply(table);
            if (DisplayError rc = system_.applyArrangement(table); rc != display_error::success) return rc;
            commit(table);
        }
        open_ = false;
        system_.announce(changes);
        return display_error::success;
    }

    DisplayError cancel() override {
        open_ = false;
        ops_.clear();
        return display_error::success;
    }

private:
    struct Op {
        enum Kind { mirror, origin } kind;
        DisplayID display;
        DisplayID master;
        int32_t x, y;
    };

    static Record* in(std::vector<Record>& table, DisplayID display) {
        for (auto& r : table)
            if (r.id == display) return &r;
        return nullptr;
    }

    // Origins and mirror sets of the new table go into the live one; displays added or removed
    // meanwhile keep what they have.
    void commit(const std::vector<Record>& table) {
        std::lock_guard lock(system_.mutex_);
        for (const auto& proposed : table) {
            Record* r = system_.find(proposed.id);
            if (!r) continue;
            r->x = proposed.x;
            r->y = proposed.y;
            r->mirrorOf = proposed.mirrorOf != kNullDirectDisplay && system_.find(proposed.mirrorOf)
                              ? proposed.mirrorOf
                              : kNullDirectDisplay;
        }
    }

    std::vector<std::pair<DisplayID, uint32_t>> apply(std::vector<Record>& table) {
        std::map<DisplayID, uint32_t> flags;
        const auto rootOf = [&](DisplayID display) {
            // Mirror sets are flat: a display mirrors a display that mirrors nothing.
            const Record* r = in(table, display);
            return r && r->mirrorOf != kNullDirectDisplay ? r->mirrorOf : display;
        };
        for (const Op& op : ops_) {
            Record* r = in(table, op.display);
            if (!r) continue;
            if (op.kind == Op::origin) {
                if (r->x != op.x || r->y != op.y)
                    flags[r->id] |= kDisplayMovedFlag | kDisplayDesktopShapeChangedFlag;
                r->x = op.x;
                r->y = op.y;
            } else if (op.master == kNullDirectDisplay) {
                // Leaving the set: this display stops mirroring, and displays mirroring it stop too.
                if (r->mirrorOf != kNullDirectDisplay) flags[r->id] |= kDisplayUnMirrorFlag;
                r->mirrorOf = kNullDirectDisplay;
                for (auto& o : table) {
                    if (o.mirrorOf != op.display) continue;
                    o.mirrorOf = kNullDirectDisplay;
                    flags[o.id] |= kDisplayUnMirrorFlag;
                    flags[op.display] |= kDisplayUnMirrorFlag;
                }
            } else {
                DisplayID root = rootOf(op.master);
                if (root == op.display) continue;
                for (auto& o : table)
                    if (o.mirrorOf == op.display) o.mirrorOf = root;
                if (r->mirrorOf != root) {
                    flags[r->id] |= kDisplayMirrorFlag;
                    flags[root] |= kDisplayMirrorFlag;
                }
                r->mirrorOf = root;
            }
        }
        return {flags.begin(), flags.end()};
    }

    KeptDisplaySystem& system_;
    bool open_ = true;
    std::vector<Op> ops_;
};

std::unique_ptr<DisplayConfiguration> KeptDisplaySystem::beginConfiguration(DisplayError* error) {
    DisplayError rc = injectedFault(Step::begin);
    if (error) *error = rc;
    if (rc != display_error::success) return nullptr;
    return std::make_unique<Configuration>(*this);
}

} // namespace lumivane
