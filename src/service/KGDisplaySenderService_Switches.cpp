#include "service/KGDisplaySenderService.h"

#include "link/KGMonitorProtocol.h"
#include "link/KGMonitorRecords.h"
#include "link/QELPairingStore.h"
#include "platform/UserDefaults.h"

#include <algorithm>

namespace lumivane {

void KGDisplaySenderService::setLanguage(KGDisplaySenderLanguage value) {
    KGDisplaySenderLanguageStorage::persist(value, *defaults_);
    Q_EMIT objectWillChange();
    language_ = value;
    // The session's own language observer refreshes its texts and tells a receiver on a secure
    // link; writing it also when unchanged re-sends the language there.
    for (const auto& session : sessions_)
        session->setLanguage(value);
    pushLanguageUpdateToDiscoveredReceivers();
    Q_EMIT changed();
}

void KGDisplaySenderService::setLargeCursor(bool value) {
    defaults_->setBool(kLargeCursorKey, value);
    publish(largeCursor_, value);
    for (const auto& session : sessions_)
        session->setLargeCursor(value);
}

void KGDisplaySenderService::setPreventDisplaySleep(bool value) {
    defaults_->setBool(kPreventDisplaySleepKey, value);
    publish(preventDisplaySleep_, value);
    for (const auto& session : sessions_)
        session->setPreventDisplaySleep(value);
}

void KGDisplaySenderService::setAutoRestartOnWake(bool value) {
    defaults_->setBool(kAutoRestartOnWakeKey, value);
    publish(autoRestartOnWake_, value);
    for (const auto& session : sessions_)
        session->setAutoRestartOnWake(value);
}

void KGDisplaySenderService::setVerboseDisplayLogging(bool value) {
    defaults_->setBool(kVerboseDisplayLoggingKey, value);
    publish(verboseDisplayLogging_, value);
    // The session's observer restarts its snapshot timer (one snapshot at once) or stops it.
    for (const auto& session : sessions_)
        session->setVerboseDisplayLogging(value);
}

void KGDisplaySenderService::setAudioEnabled(bool value) {
    defaults_->setBool(kAudioEnabledKey, value);
    publish(audioEnabled_, value);
}

void KGDisplaySenderService::pushLanguageUpdateToDiscoveredReceivers() {
    const std::string code(fileCode(language_));
    const bool loopRunning = neighbours_->continuousConnectLoopRunning();
    std::shared_ptr<QELPairingStore> store = pairingStore_ ? pairingStore_ : QELPairingStore::shared();
    for (const auto& receiver : discoveredReceivers_) {
        const std::string candidates[] = {receiver.preferredIP, receiver.thunderboltIP,
                                          receiver.thunderboltIPv6, receiver.networkIP};
        const std::string identity = receiver.stableIdentity();
        bool served = std::any_of(sessions_.begin(), sessions_.end(), [&](const SessionPointer& s) {
            return s->isConnected() && std::find(std::begin(candidates), std::end(candidates),
                                                 s->receiverIP()) != std::end(candidates);
        });
        if (served) {
            // Its session tells it over the secure link.
            qelLanguagePushed_[identity] = code;
            continue;
        }
        if (loopRunning && std::any_of(sessions_.begin(), sessions_.end(), [&](const SessionPointer& s) {
                return !s->selectedReceiverID().empty() &&
                       receiver.matchesPersistedIdentity(s->selectedReceiverID());
            }))
            continue; // about to be dialled; told once the loop has ended
        auto expectedID = store->expectedReceiverID(identity);
        if (!expectedID) continue; // not paired
        if (auto pushed = qelLanguagePushed_.find(identity);
            pushed != qelLanguagePushed_.end() && pushed->second == code)
            continue;
        qelLanguagePushed_[identity] = code;
        std::vector<std::string> hosts;
        for (const auto& host : candidates)
            if (!host.empty() && std::find(hosts.begin(), hosts.end(), host) == hosts.end())
                hosts.push_back(host);
        if (hosts.empty()) continue;
        auto payload = KGMonitorUILanguageUpdate{code}.encode();
        if (!payload) continue;
        neighbours_->sendOneShot(
            KGMonitorProtocol::makePacket(KGMonitorPacketType::uiLanguageUpdate, *payload), std::move(hosts),
            *expectedID, store);
    }
}

} // namespace lumivane
