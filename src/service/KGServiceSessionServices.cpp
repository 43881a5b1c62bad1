#include "service/KGServiceSessionServices.h"

#include "service/KGBridgeRedial.h"

#include "service/KGDisplaySenderService.h"
#include "support/KGInputDebugLog.h"

namespace lumivane {

std::vector<KGSessionReceiverInfo> KGServiceSessionServices::discoveredReceivers() const {
    std::vector<KGSessionReceiverInfo> infos;
    if (!service_) return infos;
    for (const auto& receiver : service_->discoveredReceivers()) {
        KGSessionReceiverInfo info;
        info.stableIdentity = receiver.stableIdentity();
        info.shortHostName = receiver.shortHostName();
        info.preferredIP = receiver.preferredIP;
        info.thunderboltIP = receiver.thunderboltIP;
        info.thunderboltIPv6 = receiver.thunderboltIPv6;
        info.networkIP = receiver.networkIP;
        info.matchesPersistedIdentity = [receiver](const std::string& stored) {
            return receiver.matchesPersistedIdentity(stored);
        };
        infos.push_back(std::move(info));
    }
    return infos;
}

bool KGServiceSessionServices::isSystemSleeping() const {
    return service_ ? service_->neighbours().isSystemSleeping() : KGSessionServices::isSystemSleeping();
}

void KGServiceSessionServices::suspendAutomaticReconnect(const std::string& reason) {
    if (service_)
        service_->neighbours().suspendAutomaticReconnect(reason);
    else
        KGSessionServices::suspendAutomaticReconnect(reason);
}

void KGServiceSessionServices::rememberBridgeAddress(const std::string& address,
                                                     const std::string& identity) {
    if (service_) KGBridgeRedial::remember(service_->defaults(), address, identity);
}

void KGServiceSessionServices::putOnPasteboard(std::string text, const std::string& sessionID) {
    if (service_) service_->placeReceivedClipboardText(std::move(text), sessionID);
}

bool KGServiceSessionServices::inputDebugDetailed() const {
    return KGInputDebugLog::detailed();
}

void KGServiceSessionServices::enqueueInputDebugLine(const std::string& line) {
    KGInputDebugLog::log(line);
}

void KGServiceSessionServices::countReceivedInputEvent() {
    KGInputDebugLog::countReceivedEvent();
}

} // namespace lumivane
