#include "session/KGDisplayReconfiguration.h"

#include "platform/MainThread.h"
#include "platform/UnifiedLog.h"

#include <array>
#include <utility>

namespace lumivane {

std::string displayChangeFlagsText(uint32_t flags) {
    static constexpr std::array<std::pair<uint32_t, const char*>, 11> names{{
        {kDisplayAddFlag, "add"},
        {kDisplayRemoveFlag, "remove"},
        {kDisplayEnabledFlag, "enabled"},
        {kDisplayDisabledFlag, "disabled"},
        {kDisplayMirrorFlag, "mirror"},
        {kDisplayUnMirrorFlag, "unMirror"},
        {kDisplayMovedFlag, "moved"},
        {kDisplaySetMainFlag, "setMain"},
        {kDisplaySetModeFlag, "setMode"},
        {kDisplayBeginConfigurationFlag, "beginConfiguration"},
        {kDisplayDesktopShapeChangedFlag, "desktopShapeChanged"},
    }};
    std::string text;
    for (const auto& [bit, name] : names) {
        if (!(flags & bit)) continue;
        if (!text.empty()) text += "|";
        text += name;
    }
    return text.empty() ? "none" : text;
}

void handleDisplayReconfiguration(KGDisplaySessionHost& session, const DisplaySystem& displays,
                                  DisplayID display, uint32_t flags) {
    // Every change arrives twice, first with the begin bit; only the completed one counts here.
    if (!(flags & kDisplayBeginConfigurationFlag)) session.reconsiderExtendedCapturePath();
    const DisplayID own = session.virtualDisplayID();
    const bool ours = own != 0 && own == display;
    if (!session.verboseDisplayLogging() && !ours) return;
    std::string online;
    for (DisplayID id : displays.onlineDisplays()) {
        if (!online.empty()) online += ",";
        online += std::to_string(id);
    }
    logPlain("Lumivane: display reconfiguration displayID=" + std::to_string(display) + " ours=" +
             (ours ? "yes" : "no") + " flags=" + displayChangeFlagsText(flags) + " online=[" + online + "]");
    if (ours) session.setDisplayStateText(session.describeDisplayState(own));
}

KGDisplayReconfigurationObserver::KGDisplayReconfigurationObserver(std::shared_ptr<DisplaySystem> displays,
                                                                   Handler handler)
    : displays_(std::move(displays)), handler_(std::make_shared<Handler>(std::move(handler))) {
    std::weak_ptr<Handler> weak = handler_;
    token_ = displays_->addReconfigurationCallback([weak](DisplayID display, uint32_t flags) {
        runOnMain([weak, display, flags] {
            if (auto target = weak.lock()) (*target)(display, flags);
        });
    });
}

KGDisplayReconfigurationObserver::~KGDisplayReconfigurationObserver() {
    if (token_ != 0) displays_->removeReconfigurationCallback(token_);
}

} // namespace lumivane
