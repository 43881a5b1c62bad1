#include "service/KGDisplaySenderService.h"

#include "platform/AtomicFile.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"
#include "platform/UnsavedSettingsRetry.h"
#include "platform/UserDefaults.h"
#include "support/QELLog.h"

namespace lumivane {

void KGDisplaySenderService::schedulePersist() {
    // One save per main-queue turn, after that turn's changes have landed.
    runOnNextTurn(this, persistScheduled_, [this] { persistSessions(); });
}

PersistedSession KGDisplaySenderService::record(const KGDisplaySenderSession& session) const {
    PersistedSession r;
    r.transportKind = std::string(rawValue(session.transportKind()));
    r.localInterfaceIP = session.localInterfaceIP();
    r.receiverIP = session.receiverIP();
    r.selectedReceiverID = session.selectedReceiverID();
    r.capturePreset = std::string(rawValue(session.capturePreset()));
    r.captureSource = std::string(rawValue(session.captureSource()));
    r.audioEnabled = session.audioEnabled();
    r.brightness = session.brightness();
    r.inputGestureMode = std::string(rawValue(session.inputGestureMode()));
    r.volume = session.volume();
    r.inputControlRole = std::string(rawValue(session.inputControlRole()));
    r.inputBindings = session.inputBindings();
    r.matchRenderToStream = session.matchRenderToStream();
    r.codecPreference = std::string(rawValue(session.codecPreference()));
    return r;
}

void KGDisplaySenderService::persistSessions() {
    std::vector<PersistedSession> records;
    records.reserve(sessions_.size());
    for (const auto& session : sessions_)
        records.push_back(record(*session));
    std::vector<uint8_t> bytes = PersistedSession::encodeList(records);
    if (lastPersistedData_ && *lastPersistedData_ == bytes) return;
    // A store that cannot write just now keeps the records and saves them later (settingsRetry_);
    // only records it can never hold are refused, and are not remembered as written.
    if (!defaults_->setData(PersistedSession::kDefaultsKey, bytes)) return;
    lastPersistedData_ = std::move(bytes);
}

void KGDisplaySenderService::persistBeforeLeaving(bool alsoQueued) {
    if (alsoQueued && persistScheduled_) {
        persistScheduled_ = false;
        persistSessions();
    }
    settingsRetry_->beforeLeaving();
}

void KGDisplaySenderService::keepUnreadableSessions(const std::vector<uint8_t>& bytes,
                                                    const std::string& reason) {
    // The first save would replace the person's sessions for good: keep the bytes aside, so they
    // can be looked at or mended, and say so. Not in the settings themselves: a list of megabytes
    // there would be written again by every later save.
    const auto aside = unreadableSessionsFile();
    std::string error;
    const bool kept = ensureDirectory(aside.parent_path(), 0700, &error) &&
                      writeFileAtomically(aside, std::span<const uint8_t>(bytes), 0600, &error);
    QELLog::note("[qel] saved sessions are unreadable (" + reason + "); starting with one new session; " +
                 (kept ? "the stored list is kept in " + aside.string()
                       : "the stored list could not be kept (" + error + ")"));
}

std::filesystem::path KGDisplaySenderService::unreadableSessionsFile() {
    const auto folder = paths::configDir();
    for (int n = 1;; ++n) {
        auto candidate = folder / ("unreadable-sessions." + std::to_string(n) + ".json");
        std::error_code ec;
        if (!std::filesystem::exists(candidate, ec) || n >= 1000) return candidate;
    }
}

void KGDisplaySenderService::restorePersistedSessions() {
    // Building each session sets stored values (its receiver's address, among others): one save
    // for the whole list, not one rewrite of the settings per session.
    UserDefaults::SavesHeld held(*defaults_);
    UserDefaults::SavesHeld heldStandard(UserDefaults::standard());
    if (auto earlier = defaults_->data(kUnreadableSessionsKey)) {
        keepUnreadableSessions(*earlier, "kept by an earlier version");
        defaults_->remove(kUnreadableSessionsKey);
    }
    auto stored = defaults_->data(PersistedSession::kDefaultsKey);
    if (!stored) {
        addSession();
        return;
    }
    std::string reason;
    auto records = PersistedSession::decodeList(*stored, &reason);
    if (!records) {
        keepUnreadableSessions(*stored, reason);
        addSession();
        return;
    }
    if (records->empty()) {
        addSession();
        return;
    }
    const bool repaired = defaults_->boolValue(kAudioRepairedKey).value_or(false);
    lastPersistedData_ = *stored;
    Q_EMIT objectWillChange();
    for (const auto& r : *records) {
        SessionPointer session = makeSession();
        apply(r, *session, repaired);
        session->setAudioAddonAvailable(neighbours_->isCapabilityEnabled("audio-relay"));
        attachSession(session);
        sessions_.push_back(session);
    }
    Q_EMIT changed();
    if (!repaired) {
        // Earlier versions could store sound off by mistake: every session gets sound back once,
        // and the repaired list is written even if its bytes look unchanged.
        defaults_->setBool(kAudioRepairedKey, true);
        lastPersistedData_.reset();
        persistSessions();
    }
    // One controlling role at most: the first session that holds one keeps it.
    auto first = std::find_if(sessions_.begin(), sessions_.end(), [](const SessionPointer& s) {
        return s->inputControlRole() != KGInputControlRole::off;
    });
    if (first != sessions_.end())
        for (const auto& session : sessions_)
            if (session != *first) session->setInputControlRole(KGInputControlRole::off);
    normalizeAddonState();
    normalizeSessionInterfaces();
    announceChange();
}

void KGDisplaySenderService::apply(const PersistedSession& r, KGDisplaySenderSession& session,
                                   bool audioRepaired) {
    if (auto kind = fromRawValue<KGTransportKind>(r.transportKind)) session.setTransportKind(*kind);
    if (auto preset = fromRawValue<KGDisplayCapturePreset>(r.capturePreset))
        session.setCapturePreset(*preset);
    if (auto source = fromRawValue<KGDisplayCaptureSource>(r.captureSource))
        session.setCaptureSource(*source);
    if (auto mode = fromRawValue<KGInputGestureMode>(r.inputGestureMode)) session.setInputGestureMode(*mode);
    if (r.inputControlRole)
        if (auto role = fromRawValue<KGInputControlRole>(*r.inputControlRole))
            session.setInputControlRole(*role);
    if (r.inputBindings) session.setInputBindings(*r.inputBindings);
    session.setReceiverIP(r.receiverIP);
    session.setSelectedReceiverID(r.selectedReceiverID);
    session.setLocalInterfaceIP(r.localInterfaceIP);
    session.setAudioEnabled(r.audioEnabled || !audioRepaired);
    session.setBrightness(clampedBrightness(r.brightness));
    session.sendBrightnessUpdate();
    session.setVolume(clampedVolume(r.volume.value_or(0.5)));
    session.sendVolumeUpdate();
    session.setMatchRenderToStream(r.matchRenderToStream.value_or(false));
    auto codec =
        r.codecPreference ? fromRawValue<KGDisplayCodecPreference>(*r.codecPreference) : std::nullopt;
    session.setCodecPreference(codec.value_or(KGDisplayCodecPreference::automatic));
}

} // namespace lumivane
