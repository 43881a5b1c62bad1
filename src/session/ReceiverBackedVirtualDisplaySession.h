#pragma once
#include "link/KGMonitorRecords.h"
#include "platform/Clock.h"
#include "platform/DisplaySystem.h"
#include "session/KGVirtualDisplayModeMemory.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane {

// A display mode size in points; hiDPI doubles the backing store in each direction.
struct KGVirtualDisplayModeSize {
    int64_t width = 0;
    int64_t height = 0;
    bool hiDPI = false;
    bool operator==(const KGVirtualDisplayModeSize&) const = default;
};

// The product and serial numbers a virtual display carries; the same receiver and panel keep
// the same numbers from one connection to the next.
struct KGVirtualDisplayIdentity {
    uint32_t productID = 0;
    uint32_t serialNumber = 0;
    std::string name;

    // h = h × 33 + byte over the UTF-8 bytes from 5381, wrapping in 32 bits.
    static uint32_t djb2(std::string_view text);
};

// The session's virtual display: described from the receiver's profile, offering exactly one
// mode, switched to the person's remembered mode or the best match, and removed by destroy().
// Main thread only. Making the display never holds up the main thread: the task awaits the
// display's start and its mode list, and the main loop goes on meanwhile.
class ReceiverBackedVirtualDisplaySession {
public:
    static constexpr uint32_t kVendorID = 0xEEEE;
    static constexpr double kPanelPixelsPerInch = 218;

    // Null arguments take the process-wide display system and mode memory; the waits between
    // mode attempts follow `clock`.
    explicit ReceiverBackedVirtualDisplaySession(std::shared_ptr<DisplaySystem> displays = nullptr,
                                                 Clock& clock = Clock::system(),
                                                 KGVirtualDisplayModeMemory* memory = nullptr);
    ~ReceiverBackedVirtualDisplaySession();
    ReceiverBackedVirtualDisplaySession(const ReceiverBackedVirtualDisplaySession&) = delete;
    ReceiverBackedVirtualDisplaySession& operator=(const ReceiverBackedVirtualDisplaySession&) = delete;

    // Replaces any display this holder had; true when a display with a non-zero ID exists after.
    // A destroy() while the task waits wins: the new display is dropped. So does the end of the
    // holder itself, after which the task touches nothing of it and answers false.
    QCoro::Task<bool> create(KGMonitorDisplayProfile profile, std::optional<double> refreshRate,
                             std::optional<KGVirtualDisplayModeSize> modeOverride,
                             KGVirtualDisplayIdentity identity, std::string receiverKey);
    void destroy();

    // 0 also once the display has gone by itself (its server ended).
    DisplayID displayID() const {
        return virtualDisplay_ && virtualDisplay_->displayID() == displayID_ ? displayID_ : 0;
    }
    const std::string& displayName() const { return displayName_; }
    const std::string& identityDescription() const { return identityDescription_; }
    VirtualDisplay* virtualDisplay() const { return virtualDisplay_.get(); }
    // The X display (":N") whose screen is this virtual display; empty without one.
    std::string xDisplayName() const {
        return virtualDisplay_ ? virtualDisplay_->xDisplayName() : std::string();
    }

    // The mode choices of create, over a display's mode list.
    static std::optional<DisplayMode> preferredMode(const std::vector<DisplayMode>& modes,
                                                    const KGVirtualDisplayModeSize& mode, double refreshRate,
                                                    bool hiDPI);
    static std::optional<DisplayMode> savedMode(const std::vector<DisplayMode>& modes,
                                                const KGVirtualDisplayModeMemory::Choice& choice);
    static VirtualDisplayDescriptor descriptorFor(const KGMonitorDisplayProfile& profile,
                                                  const KGVirtualDisplayIdentity& identity);

private:
    KGVirtualDisplayModeMemory& memory() const;

    std::shared_ptr<DisplaySystem> displays_;
    Clock& clock_;
    KGVirtualDisplayModeMemory* memory_;

    std::unique_ptr<VirtualDisplay> virtualDisplay_;
    DisplayID displayID_ = 0;
    std::string displayName_;
    std::string identityDescription_;
    // Raised by destroy(): a create that sees it raised after a wait gives up.
    uint64_t generation_ = 0;
    // Gone with the holder: a create that finds it expired after a wait leaves at once.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace lumivane
