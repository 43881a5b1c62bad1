#include "service/KGDisplaySenderService.h"

#include "platform/UserDefaults.h"
#include "service/KGReceiverPreferenceMigration.h"
#include "service/ServiceText.h"

namespace lumivane {

namespace M = KGReceiverPreferenceMigration;

std::map<std::string, std::string> KGDisplaySenderService::persistedDisplayProfiles() const {
    return defaults_->stringDictionary(kDisplayProfilesKey).value_or(M::Dictionary{});
}

std::map<std::string, std::string> KGDisplaySenderService::persistedCodecPreferences() const {
    return defaults_->stringDictionary(kCodecPreferencesKey).value_or(M::Dictionary{});
}

void KGDisplaySenderService::migrateReceiverPreferences(const KGDiscoveredReceiver& receiver) {
    const std::string identity = receiver.stableIdentity();
    auto matches = [&receiver](std::string_view text) { return receiver.matchesPersistedIdentity(text); };
    // Written back only when something moved, so a repeated migration writes nothing.
    const auto storedProfiles = defaults_->stringDictionary(kDisplayProfilesKey);
    auto profiles = storedProfiles.value_or(M::Dictionary{});
    M::migrateProfiles(profiles, identity, matches);
    if (profiles != storedProfiles.value_or(M::Dictionary{}))
        defaults_->setStringDictionary(kDisplayProfilesKey, profiles);

    const auto storedCodecs = defaults_->stringDictionary(kCodecPreferencesKey);
    auto codecs = storedCodecs.value_or(M::Dictionary{});
    M::migrateCodecs(codecs, identity, receiver.serviceName, matches);
    if (codecs != storedCodecs.value_or(M::Dictionary{}))
        defaults_->setStringDictionary(kCodecPreferencesKey, codecs);
}

void KGDisplaySenderService::restoreCodecPreference(const KGDiscoveredReceiver& receiver,
                                                    KGDisplaySenderSession& session,
                                                    bool defaultToAutomatic) {
    const auto codecs = persistedCodecPreferences();
    std::optional<KGDisplayCodecPreference> stored;
    if (auto found = codecs.find(receiver.stableIdentity()); found != codecs.end())
        stored = fromRawValue<KGDisplayCodecPreference>(found->second);
    if (stored)
        session.setCodecPreference(*stored);
    else if (defaultToAutomatic)
        session.setCodecPreference(KGDisplayCodecPreference::automatic);
}

std::optional<std::string>
KGDisplaySenderService::receiverProfileKey(const KGDisplaySenderSession& session) const {
    if (!session.selectedReceiverID().empty()) return "id:" + session.selectedReceiverID();
    std::string_view address = trimmedWhitespaceAndNewlines(session.receiverIP());
    if (address.empty()) return std::nullopt;
    return "ip:" + std::string(address);
}

void KGDisplaySenderService::applyDisplayProfile(KGDisplayProfile profile, KGDisplaySenderSession& session) {
    if (session.isConnected() || session.isStreaming()) return;
    switch (profile) {
    case KGDisplayProfile::work5K:
        session.setCaptureSource(KGDisplayCaptureSource::extendedDesktop);
        session.setCapturePreset(KGDisplayCapturePreset::native5k);
        session.setMatchRenderToStream(true);
        break;
    case KGDisplayProfile::lowLatency:
        session.setCaptureSource(KGDisplayCaptureSource::desktopMirror);
        session.setCapturePreset(KGDisplayCapturePreset::smooth1440p60);
        session.setMatchRenderToStream(false);
        break;
    case KGDisplayProfile::presentation:
        session.setCaptureSource(KGDisplayCaptureSource::desktopMirror);
        session.setCapturePreset(KGDisplayCapturePreset::standard1440p);
        session.setMatchRenderToStream(false);
        session.setAudioEnabled(true);
        break;
    }
    if (auto key = receiverProfileKey(session)) {
        auto profiles = persistedDisplayProfiles();
        profiles[*key] = std::string(rawValue(profile));
        defaults_->setStringDictionary(kDisplayProfilesKey, profiles);
    }
}

void KGDisplaySenderService::restoreDisplayProfile(KGDisplaySenderSession& session) {
    auto key = receiverProfileKey(session);
    if (!key) return;
    const auto profiles = persistedDisplayProfiles();
    auto found = profiles.find(*key);
    if (found == profiles.end()) return;
    if (auto profile = fromRawValue<KGDisplayProfile>(found->second)) applyDisplayProfile(*profile, session);
}

void KGDisplaySenderService::setCodecPreference(KGDisplayCodecPreference preference,
                                                KGDisplaySenderSession& session) {
    if (session.isConnected() || session.isStreaming()) return;
    session.setCodecPreference(preference);
    if (auto key = M::codecKey(session.selectedReceiverID(), session.receiverIP())) {
        auto codecs = persistedCodecPreferences();
        codecs[*key] = std::string(rawValue(preference));
        defaults_->setStringDictionary(kCodecPreferencesKey, codecs);
    }
}

} // namespace lumivane
