// What a person does in the console, its sheets and its menu: each operation reaches the service
// or one session by its id; a session that has gone meanwhile is left alone.
#include "model/KGConsoleModel.h"

#include "platform/DesktopAccess.h"
#include "platform/UserDefaults.h"
#include "service/KGDisplaySenderService.h"
#include "session/KGSessionDisplayCapture.h"
#include "session/KGSessionInputSoundHooks.h"

namespace lumivane {

namespace {

std::string word(bool on) {
    return on ? "on" : "off";
}

} // namespace

void KGConsoleModel::addSession() {
    if (live("addSession")) service_->addSession();
}

void KGConsoleModel::removeSession(const std::string& id) {
    if (!live("removeSession " + id)) return;
    if (auto session = find(id)) service_->removeSession(*session);
}

void KGConsoleModel::connectOrStop(const std::string& id) {
    if (!live("connectOrStop " + id)) return;
    auto session = find(id);
    if (!session) return;
    if (session->isConnected())
        session->stop(true);
    else
        session->connect();
}

void KGConsoleModel::stopAll() {
    if (live("stopAll")) service_->stopAll();
}

void KGConsoleModel::refreshInterfaces() {
    if (live("refreshInterfaces")) service_->refreshLocalInterfaces(true);
}

void KGConsoleModel::consoleAppeared() {
    if (!live("consoleAppeared")) return;
    service_->refreshLocalInterfaces(false);
    // Written on every showing, also when it is already so: the assistant comes by itself only for
    // a cause the person can mend, or when a button asked for it.
    service_->setShowingPermissionAssistant(permissionsAsked_ ||
                                            DesktopAccess::shared()->check().needsAttention());
}

void KGConsoleModel::setShowingPermissionAssistant(bool showing) {
    if (!showing) permissionsAsked_ = false;
    if (live("setShowingPermissionAssistant " + word(showing)))
        service_->setShowingPermissionAssistant(showing);
}

void KGConsoleModel::showPermissions() {
    if (!live("showPermissions")) return;
    permissionsAsked_ = true;
    service_->setShowingPermissionAssistant(true);
}

void KGConsoleModel::setMenuInTray(bool inTray) {
    if (menuInTray_ == inTray) return;
    menuInTray_ = inTray;
    Q_EMIT changed();
}

void KGConsoleModel::recheckAccess() {
    if (live("recheckAccess"))
        service_->setPrivacyPermissionsRevision(service_->privacyPermissionsRevision() + 1);
}

void KGConsoleModel::restartAfterPermissionChange() {
    if (live("restartAfterPermissionChange")) service_->restartAfterPermissionChange();
}

void KGConsoleModel::setTransport(const std::string& id, const std::string& tag) {
    if (!live("setTransport " + id + " " + tag)) return;
    auto session = find(id);
    auto kind = fromRawValue<KGTransportKind>(tag);
    // What follows from a new transport is the watch's business.
    if (session && kind) session->setTransportKind(*kind);
}

void KGConsoleModel::setLocalInterface(const std::string& id, const std::string& ip) {
    if (!live("setLocalInterface " + id + " " + ip)) return;
    if (auto session = find(id)) session->setLocalInterfaceIP(ip);
}

void KGConsoleModel::setSelectedReceiver(const std::string& id, const std::string& identity) {
    if (!live("setSelectedReceiver " + id + " " + identity)) return;
    if (auto session = find(id)) session->setSelectedReceiverID(identity);
}

void KGConsoleModel::setReceiverAddress(const std::string& id, const std::string& address) {
    if (!live("setReceiverAddress " + id + " " + address)) return;
    // A paste past what the session stores keeps its start, cut at a character's edge, rather
    // than being refused whole.
    std::string kept = address;
    if (kept.size() > kMaxStoredOutsideText) {
        size_t end = kMaxStoredOutsideText;
        while (end > 0 && (static_cast<unsigned char>(kept[end]) & 0xC0) == 0x80)
            --end;
        kept.resize(end);
    }
    if (auto session = find(id)) session->setReceiverIP(std::move(kept));
}

void KGConsoleModel::setCodec(const std::string& id, KGDisplayCodecPreference codec) {
    if (!live("setCodec " + id + " " + std::string(rawValue(codec)))) return;
    // The service stores it for the receiver and refuses it while the session is busy.
    if (auto session = find(id)) service_->setCodecPreference(codec, *session);
}

void KGConsoleModel::setGestureMode(const std::string& id, KGInputGestureMode mode) {
    if (!live("setGestureMode " + id + " " + std::string(rawValue(mode)))) return;
    if (auto session = find(id)) session->setInputGestureMode(mode);
}

void KGConsoleModel::openInputMonitoringSettings() {
    if (live("openInputMonitoringSettings")) service_->openInputMonitoringSettings();
}

void KGConsoleModel::openAccessibilitySettings() {
    if (live("openAccessibilitySettings")) service_->openAccessibilitySettings();
}

void KGConsoleModel::openPermissionsFor(const std::string& checkID) {
    if (live("openPermissionsFor " + checkID)) service_->openPermissionsFor(checkID);
}

void KGConsoleModel::startCableTest(const std::string& id) {
    if (!live("startCableTest " + id)) return;
    // The test runs in the session's media hooks; a session without them has no link to measure.
    auto session = find(id);
    if (session && KGSessionInputSoundHooks::of(*session)) KGSessionInputSoundHooks::startCableTest(*session);
}

void KGConsoleModel::restartCapture(const std::string& id) {
    if (!live("restartCapture " + id)) return;
    auto session = find(id);
    auto* hooks = session ? KGSessionInputSoundHooks::of(*session) : nullptr;
    if (auto* capture = hooks ? dynamic_cast<KGSessionDisplayCapture*>(&hooks->inner()) : nullptr)
        capture->restartCaptureNow();
}

KGConsoleBindings KGConsoleModel::bindings(const std::string& id) {
    if (!service_) {
        // A preview keeps the list it is given and records each write.
        auto list = std::make_shared<std::vector<KGInputBinding>>();
        return {[list] { return *list; },
                [this, id, list](std::vector<KGInputBinding> bindings) {
                    calls_.push_back("setInputBindings " + id + " " + std::to_string(bindings.size()));
                    *list = std::move(bindings);
                    Q_EMIT changed();
                }};
    }
    // Held by id: an editor outliving its session reads nothing and writes nowhere.
    return {[this, id] {
                auto session = find(id);
                return session ? session->inputBindings() : std::vector<KGInputBinding>{};
            },
            [this, id](std::vector<KGInputBinding> bindings) {
                if (auto session = find(id)) session->setInputBindings(std::move(bindings));
            }};
}

void KGConsoleModel::setBrightness(const std::string& id, double level) {
    if (!live("setBrightness " + id + " " + std::to_string(level))) return;
    // The session's setter sends the new level to the receiver itself.
    if (auto session = find(id)) session->setBrightness(level);
}

void KGConsoleModel::setNightShift(const std::string& id, bool on) {
    if (!live("setNightShift " + id + " " + word(on))) return;
    // The setter sends the tweaks unless they are being adopted from the receiver.
    if (auto session = find(id)) session->setNightShiftEnabled(on);
}

void KGConsoleModel::setTrueTone(const std::string& id, bool on) {
    if (!live("setTrueTone " + id + " " + word(on))) return;
    if (auto session = find(id)) session->setTrueToneEnabled(on);
}

void KGConsoleModel::hideStatusItem() {
    if (live("hideStatusItem")) service_->setShowsMenuBarIcon(false);
}

void KGConsoleModel::quit() {
    if (live("quit")) service_->quitAfterUserRequest();
}

} // namespace lumivane
