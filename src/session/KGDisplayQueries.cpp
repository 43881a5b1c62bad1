#include "session/KGDisplayQueries.h"

#include "platform/MainThread.h"

#include <algorithm>

namespace lumivane {

using namespace std::chrono_literals;

std::optional<KGVirtualDisplayModeSize> virtualDisplayModeOverride(KGDisplayCapturePreset preset,
                                                                   bool matchRenderToStream,
                                                                   KGDisplayCaptureSource captureSource) {
    using P = KGDisplayCapturePreset;
    if (preset == P::standard1080p || preset == P::smooth1080p60)
        return KGVirtualDisplayModeSize{1920, 1080, false};
    if (!matchRenderToStream || captureSource != KGDisplayCaptureSource::extendedDesktop) return std::nullopt;
    switch (preset) {
    case P::standard1440p:
    case P::smooth1440p60:
        return KGVirtualDisplayModeSize{1280, 720, true};
    case P::smooth1800p60:
        return KGVirtualDisplayModeSize{1600, 900, true};
    case P::crisp2160p60:
        return KGVirtualDisplayModeSize{1920, 1080, true};
    case P::retina4k60:
        return KGVirtualDisplayModeSize{2048, 1152, true};
    case P::native45k60:
        return KGVirtualDisplayModeSize{2240, 1260, true};
    case P::native5k:
    case P::native5k60Experimental:
        return KGVirtualDisplayModeSize{2560, 1440, true};
    default:
        return std::nullopt;
    }
}

std::vector<DisplayID> onlineDisplayIDs(const DisplaySystem& displays) {
    return displays.onlineDisplays();
}

bool qelNoPhysicalDisplay(const std::vector<DisplayID>& online, const std::vector<DisplayID>& own) {
    return std::all_of(online.begin(), online.end(), [&](DisplayID id) {
        return id == 0 || std::find(own.begin(), own.end(), id) != own.end();
    });
}

bool qelOnlyDisplayOnline(DisplayID display, const std::vector<DisplayID>& online) {
    std::set<DisplayID> ids;
    for (DisplayID id : online)
        if (id != 0) ids.insert(id);
    return ids == std::set<DisplayID>{display};
}

bool shouldUseHeadlessVirtualDisplay(DisplayID virtualDisplayID, DisplayID mainDisplayID,
                                     const std::vector<DisplayID>& online) {
    if (virtualDisplayID == 0 || virtualDisplayID != mainDisplayID) return false;
    if (std::find(online.begin(), online.end(), virtualDisplayID) == online.end()) return false;
    return std::all_of(online.begin(), online.end(),
                       [&](DisplayID id) { return id == 0 || id == virtualDisplayID; });
}

std::vector<DisplayRect> activeDisplayBounds(const DisplaySystem& displays) {
    std::vector<DisplayRect> rects;
    for (DisplayID id : displays.activeDisplays())
        rects.push_back(displays.bounds(id));
    return rects;
}

std::optional<DisplayRect> screenFrame(const DisplaySystem& displays, DisplayPoint point) {
    for (const auto& rect : activeDisplayBounds(displays))
        if (rect.contains(point)) return rect;
    return std::nullopt;
}

QCoro::Task<bool> waitForOnlineDisplay(std::shared_ptr<DisplaySystem> displays, Clock& clock,
                                       DisplayID display) {
    const auto online = [&] {
        auto ids = displays->onlineDisplays();
        return std::find(ids.begin(), ids.end(), display) != ids.end();
    };
    if (online()) co_return true;
    for (int pause = 0; pause < 20; ++pause) {
        co_await sleepOn(clock, 100ms);
        if (online()) co_return true;
    }
    co_return false;
}

std::set<DisplayID> fetchShareableDisplayIDs(const ShareableDisplayFetch& fetch) {
    ShareableDisplays content = fetch();
    if (content.error) return {};
    return {content.displays.begin(), content.displays.end()};
}

namespace {
template <class Range> std::string joined(const Range& ids) {
    std::string text;
    for (DisplayID id : ids) {
        if (!text.empty()) text += ", ";
        text += std::to_string(id);
    }
    return text;
}
} // namespace

QCoro::Task<DisplayLookupResult> waitForVirtualDisplay(DisplayID target, std::set<DisplayID> baseline,
                                                       ShareableDisplayFetch fetch,
                                                       std::shared_ptr<DisplaySystem> displays,
                                                       Clock& clock) {
    std::vector<DisplayID> available;
    for (int look = 0; look < 80; ++look) {
        ShareableDisplays content = fetch();
        if (content.error)
            co_return DisplayLookupResult{
                std::nullopt, DisplayLookupError{DisplayLookupError::Kind::fetchFailed, *content.error}};
        available = content.displays;
        if (std::find(available.begin(), available.end(), target) != available.end())
            co_return DisplayLookupResult{target, std::nullopt};
        // A display that appeared after the baseline was taken is the new one, whatever its ID.
        for (DisplayID id : available)
            if (!baseline.count(id)) co_return DisplayLookupResult{id, std::nullopt};
        co_await sleepOn(clock, 250ms);
    }
    std::set<DisplayID> sortedAvailable(available.begin(), available.end());
    std::string details = "no virtual SCDisplay available (target=" + std::to_string(target) +
                          ", baseline=[" + joined(baseline) + "], available=[" + joined(sortedAvailable) +
                          "], online=[" + joined(displays->onlineDisplays()) + "])";
    co_return DisplayLookupResult{std::nullopt,
                                  DisplayLookupError{DisplayLookupError::Kind::notFound, details}};
}

} // namespace lumivane
