#pragma once
#include "platform/Clock.h"
#include "platform/DisplaySystem.h"
#include "session/ReceiverBackedVirtualDisplaySession.h"
#include "support/KGDisplayCapturePreset.h"
#include "support/KGStreamSettings.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumivane {

// The fixed mode forced on the virtual display for a stream preset: the 1080p presets always get
// a plain 1920 × 1080; the others, only when the render follows the stream on the extended
// desktop, a HiDPI mode of half the stream size.
std::optional<KGVirtualDisplayModeSize> virtualDisplayModeOverride(KGDisplayCapturePreset preset,
                                                                   bool matchRenderToStream,
                                                                   KGDisplayCaptureSource captureSource);

std::vector<DisplayID> onlineDisplayIDs(const DisplaySystem& displays);
inline std::vector<DisplayID> qelOnlineDisplays() {
    return onlineDisplayIDs(*DisplaySystem::current());
}

// True when every non-zero online ID is one of this app's own virtual displays.
bool qelNoPhysicalDisplay(const std::vector<DisplayID>& onlineDisplayIDs,
                          const std::vector<DisplayID>& ownVirtualDisplayIDs);
// True when the non-zero online IDs are exactly the one given.
bool qelOnlyDisplayOnline(DisplayID display, const std::vector<DisplayID>& onlineDisplayIDs);
// Mirror mode on a machine whose only display is the virtual one: capture it directly.
bool shouldUseHeadlessVirtualDisplay(DisplayID virtualDisplayID, DisplayID mainDisplayID,
                                     const std::vector<DisplayID>& onlineDisplayIDs);

std::vector<DisplayRect> activeDisplayBounds(const DisplaySystem& displays);
std::optional<DisplayRect> screenFrame(const DisplaySystem& displays, DisplayPoint point);

// True once the display is online: a look at once and after each of up to 20 pauses of 100 ms.
QCoro::Task<bool> waitForOnlineDisplay(std::shared_ptr<DisplaySystem> displays, Clock& clock,
                                       DisplayID display);

// What the capture service offers now: its displays in its order, or the error of the fetch.
struct ShareableDisplays {
    std::vector<DisplayID> displays;
    std::optional<std::string> error;
};
using ShareableDisplayFetch = std::function<ShareableDisplays()>;

std::set<DisplayID> fetchShareableDisplayIDs(const ShareableDisplayFetch& fetch);

// Why the capture service offers no display for the virtual display: its fetch failed, or after
// 80 looks 250 ms apart nothing new was offered ("no virtual SCDisplay available (target=…,
// baseline=[…], available=[…], online=[…])").
struct DisplayLookupError {
    enum class Kind { fetchFailed, notFound };
    Kind kind = Kind::notFound;
    std::string details;
    const std::string& description() const { return details; }
};

struct DisplayLookupResult {
    std::optional<DisplayID> display;
    std::optional<DisplayLookupError> error;
};
QCoro::Task<DisplayLookupResult> waitForVirtualDisplay(DisplayID target, std::set<DisplayID> baseline,
                                                       ShareableDisplayFetch fetch,
                                                       std::shared_ptr<DisplaySystem> displays, Clock& clock);

} // namespace lumivane
