#include "session/ReceiverBackedVirtualDisplaySession.h"

#include "platform/MainThread.h"
#include "platform/UnifiedLog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <coroutine>
#include <cstdio>
#include <limits>
#include <utility>

namespace lumivane {

using namespace std::chrono_literals;

namespace {
// Twice a size from the wire, without overflowing.
int64_t twice(int64_t v) {
    constexpr int64_t limit = std::numeric_limits<int64_t>::max() / 2;
    return v > limit    ? std::numeric_limits<int64_t>::max()
           : v < -limit ? std::numeric_limits<int64_t>::min()
                        : 2 * v;
}
} // namespace

uint32_t KGVirtualDisplayIdentity::djb2(std::string_view text) {
    uint32_t h = 5381;
    for (unsigned char byte : text)
        h = h * 33 + byte;
    return h;
}

ReceiverBackedVirtualDisplaySession::ReceiverBackedVirtualDisplaySession(
    std::shared_ptr<DisplaySystem> displays, Clock& clock, KGVirtualDisplayModeMemory* memory)
    : displays_(std::move(displays)), clock_(clock), memory_(memory) {}

ReceiverBackedVirtualDisplaySession::~ReceiverBackedVirtualDisplaySession() {
    destroy();
}

KGVirtualDisplayModeMemory& ReceiverBackedVirtualDisplaySession::memory() const {
    return memory_ ? *memory_ : KGVirtualDisplayModeMemory::shared();
}

VirtualDisplayDescriptor
ReceiverBackedVirtualDisplaySession::descriptorFor(const KGMonitorDisplayProfile& profile,
                                                   const KGVirtualDisplayIdentity& identity) {
    VirtualDisplayDescriptor d;
    d.name = identity.name;
    d.vendorID = kVendorID;
    d.productID = identity.productID;
    d.serialNum = identity.serialNumber;
    d.serialNumber = identity.serialNumber;
    // The caller has checked that the panel fits 32 bits.
    d.maxPixelsWide = static_cast<uint32_t>(profile.panelWidth);
    d.maxPixelsHigh = static_cast<uint32_t>(profile.panelHeight);
    d.whitePoint = {0.3125, 0.3291};
    d.redPrimary = {0.6797, 0.3203};
    d.greenPrimary = {0.2559, 0.6983};
    d.bluePrimary = {0.1494, 0.0557};
    d.sizeInMillimeters = {static_cast<double>(profile.panelWidth) / kPanelPixelsPerInch * 25.4,
                           static_cast<double>(profile.panelHeight) / kPanelPixelsPerInch * 25.4};
    return d;
}

std::optional<DisplayMode>
ReceiverBackedVirtualDisplaySession::preferredMode(const std::vector<DisplayMode>& modes,
                                                   const KGVirtualDisplayModeSize& mode, double refreshRate,
                                                   bool hiDPI) {
    std::vector<DisplayMode> sized;
    for (const auto& m : modes)
        if (m.width == mode.width && m.height == mode.height) sized.push_back(m);
    std::stable_sort(sized.begin(), sized.end(), [](const DisplayMode& a, const DisplayMode& b) {
        return a.refreshRate > b.refreshRate;
    });
    const bool doubled = mode.hiDPI && hiDPI;
    const int64_t targetW = doubled ? twice(mode.width) : mode.width;
    const int64_t targetH = doubled ? twice(mode.height) : mode.height;
    std::vector<DisplayMode> exact;
    for (const auto& m : sized)
        if (m.pixelWidth == targetW && m.pixelHeight == targetH) exact.push_back(m);
    for (const auto& m : exact)
        if (std::fabs(m.refreshRate - refreshRate) < 0.5) return m;
    if (!exact.empty()) return exact.front();
    if (!sized.empty()) return sized.front();
    return std::nullopt;
}

std::optional<DisplayMode>
ReceiverBackedVirtualDisplaySession::savedMode(const std::vector<DisplayMode>& modes,
                                               const KGVirtualDisplayModeMemory::Choice& choice) {
    std::optional<DisplayMode> first;
    for (const auto& m : modes) {
        if (m.width != choice.pointWidth || m.height != choice.pointHeight ||
            m.pixelWidth != choice.pixelWidth || m.pixelHeight != choice.pixelHeight)
            continue;
        if (std::fabs(m.refreshRate - choice.refreshRate) < 0.5) return m;
        if (!first) first = m;
    }
    return first;
}

namespace {

bool panelFits(const KGMonitorDisplayProfile& p) {
    return p.panelWidth > 0 && p.panelHeight > 0 && p.panelWidth <= kMaxVirtualDisplaySide &&
           p.panelHeight <= kMaxVirtualDisplaySide &&
           p.panelWidth * p.panelHeight <= kMaxVirtualDisplayPixels;
}

std::optional<uint32_t> pointSide(int64_t value) {
    if (value <= 0 || value > kMaxVirtualDisplaySide) return std::nullopt;
    return static_cast<uint32_t>(value);
}

std::string hex(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%x", value);
    return buffer;
}

// `co_await AppliedSettings{display, settings}`: the display's asynchronous apply, which may
// also answer at once.
struct AppliedSettings {
    VirtualDisplay& display;
    VirtualDisplaySettings settings;
    struct Outcome {
        std::optional<bool> ok;
        std::coroutine_handle<> waiting;
    };
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle) {
        display.applySettingsAsync(settings, [outcome = outcome](bool ok) {
            outcome->ok = ok;
            if (auto waiting = std::exchange(outcome->waiting, nullptr)) waiting.resume();
        });
        if (outcome->ok) return false;
        outcome->waiting = handle;
        return true;
    }
    bool await_resume() const noexcept { return outcome->ok.value_or(false); }
};

} // namespace

QCoro::Task<bool>
ReceiverBackedVirtualDisplaySession::create(KGMonitorDisplayProfile profile,
                                            std::optional<double> refreshRate,
                                            std::optional<KGVirtualDisplayModeSize> modeOverride,
                                            KGVirtualDisplayIdentity identity, std::string receiverKey) {
    destroy();
    const uint64_t generation = generation_;
    const std::weak_ptr<int> alive = alive_;
    // After each wait: the holder may be gone (then nothing of it is touched) or torn down.
    const auto superseded = [&] { return alive.expired() || generation_ != generation; };
    // The panel comes from the receiver: a size that does not fit the limits makes no display.
    if (!panelFits(profile)) co_return false;
    const double refresh = refreshRate.value_or(profile.refreshRate);

    KGVirtualDisplayModeSize inUse =
        modeOverride.value_or(KGVirtualDisplayModeSize{profile.modeWidth, profile.modeHeight, profile.hiDPI});
    const int64_t backingW = inUse.hiDPI ? twice(inUse.width) : inUse.width;
    const int64_t backingH = inUse.hiDPI ? twice(inUse.height) : inUse.height;
    if (backingW > profile.panelWidth || backingH > profile.panelHeight) {
        std::array<char, 256> line{};
        std::snprintf(
            line.data(), line.size(),
            "Lumivane: mode override %lldx%lld needs a %lldx%lld backing store, exceeds panel %lldx%lld; "
            "falling back to receiver profile",
            static_cast<long long>(inUse.width), static_cast<long long>(inUse.height),
            static_cast<long long>(backingW), static_cast<long long>(backingH),
            static_cast<long long>(profile.panelWidth), static_cast<long long>(profile.panelHeight));
        logPlain(line.data());
        inUse = {profile.modeWidth, profile.modeHeight, profile.hiDPI};
    }

    std::shared_ptr<DisplaySystem> displays = displays_ ? displays_ : DisplaySystem::current();
    const VirtualDisplayDescriptor descriptor = descriptorFor(profile, identity);
    std::unique_ptr<VirtualDisplay> display = displays->createVirtualDisplay(descriptor);
    if (!display) co_return false;

    auto width = pointSide(inUse.width), height = pointSide(inUse.height);
    if (!width || !height) co_return false;
    auto offered = VirtualDisplayMode::make(*width, *height, refresh);
    if (!offered) co_return false;
    Clock& clock = clock_;
    VirtualDisplaySettings settings;
    settings.hiDPI = inUse.hiDPI;
    settings.modes.push_back(*offered);
    // A named awaiter: GCC 12 destroys a temporary one with members twice.
    AppliedSettings apply{*display, std::move(settings)};
    const bool applied = co_await apply;
    if (superseded() || !applied || display->displayID() == 0) co_return false;
    const DisplayID id = display->displayID();

    const std::string memoryKey =
        std::to_string(identity.productID) + "-" + std::to_string(identity.serialNumber) + "-" + receiverKey;
    std::optional<KGVirtualDisplayModeMemory::Choice> remembered;
    if (!modeOverride) remembered = memory().load(memoryKey);

    // The display's mode list shows up only after a while; not getting a mode set in time is not
    // an error, the display keeps the mode it came up with.
    const Nanos deadline = clock.uptime() + 2s;
    for (;;) {
        const auto modes = displays->allModes(id);
        std::optional<DisplayMode> mode;
        if (remembered) mode = savedMode(modes, *remembered);
        if (!mode) mode = preferredMode(modes, inUse, refresh, profile.hiDPI);
        if (mode && displays->setDisplayMode(id, *mode) == display_error::success) break;
        co_await sleepOn(clock, 50ms);
        if (superseded()) co_return false;
        if (clock.uptime() >= deadline) break;
    }
    // The server may have ended while the mode was set.
    if (display->displayID() == 0) co_return false;

    virtualDisplay_ = std::move(display);
    displays_ = std::move(displays);
    displayID_ = id;
    displayName_ = profile.receiverName;
    identityDescription_ = "vendor=0x" + hex(descriptor.vendorID) + " product=0x" +
                           hex(descriptor.productID) + " serial=0x" + hex(descriptor.serialNumber);
    memory().track(id, memoryKey);
    co_return true;
}

void ReceiverBackedVirtualDisplaySession::destroy() {
    ++generation_;
    if (displayID_ != 0) memory().untrack(displayID_);
    virtualDisplay_.reset();
    displayID_ = 0;
    displayName_.clear();
    identityDescription_.clear();
}

} // namespace lumivane
