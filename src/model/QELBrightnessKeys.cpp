// The brightness keys: taken from the desktop while the pointer is on a receiver's virtual
// display, each press stepping that receiver's brightness.
#include "model/QELBrightness.h"

#include "platform/DisplaySystem.h"
#include "platform/EventSystem.h"
#include "service/KGDisplaySenderService.h"
#include "session/KGDisplaySenderSession.h"
#include "session/KGSessionCaptureHooks.h"
#include "support/QELLog.h"

#include <algorithm>

namespace lumivane {

namespace {

const std::vector<uint16_t>& brightnessKeyCodes() {
    static const std::vector<uint16_t> codes{QELBrightness::kF2, QELBrightness::kF1,
                                             QELBrightness::kBrightnessUp, QELBrightness::kBrightnessDown};
    return codes;
}

} // namespace

void QELBrightness::installWatch() {
    if (watchingKeys_) return;
    grab_ = environment_.makeKeyGrab([this](const GrabbedKeyEvent& event) { handleKey(event); });
    if (!grab_) {
        QELLog::note(kNoKeysHere);
        keysUnavailable_ = true;
        Q_EMIT changed();
        return;
    }
    watchingKeys_ = true;
    grabRefused_ = false;
    triedThisVisit_ = false;
    QELLog::note("[qel] brightness keys: watching F1/F2 and the brightness keys");
    Q_EMIT changed();
    pointerPoll_.startRepeating(kPointerPollInterval, [this] { followPointer(); });
    followPointer();
}

void QELBrightness::removeWatch() {
    if (!watchingKeys_) return;
    pointerPoll_.stop();
    grab_.reset(); // releases what it holds
    takenKeyCodes_.clear();
    watchingKeys_ = false;
    grabRefused_ = false;
    triedThisVisit_ = false;
    QELLog::note("[qel] brightness keys: stopped watching");
    Q_EMIT changed();
}

// The keys are held exactly while the pointer is on a receiver's display, and never let go
// between a taken key's press and its release.
void QELBrightness::followPointer() {
    if (!grab_) return;
    const bool onReceiver = displayUnderPointer().has_value();
    if (!onReceiver) {
        triedThisVisit_ = false;
        if (grab_->holding() && takenKeyCodes_.empty()) grab_->release();
        return;
    }
    if (grab_->holding() || triedThisVisit_) return;
    triedThisVisit_ = true;
    const bool refused = !grab_->grab(brightnessKeyCodes());
    // Another program holds one of the keys: they stay that program's until a later visit of the
    // pointer takes them, and the setting says so meanwhile.
    if (refused && !grabRefused_)
        QELLog::note("[qel] brightness keys: no key watch: another program holds F1, F2 or a brightness "
                     "key; they stay with it");
    if (refused != grabRefused_) {
        grabRefused_ = refused;
        Q_EMIT changed();
    }
}

void QELBrightness::handleKey(const GrabbedKeyEvent& event) {
    const auto& codes = brightnessKeyCodes();
    if (std::find(codes.begin(), codes.end(), event.keyCode) == codes.end()) return;
    if (!event.isDown) {
        takenKeyCodes_.erase(event.keyCode);
        if (takenKeyCodes_.empty()) followPointer();
        return;
    }
    // Never grabbed with these held; a press that still carries them is not for the receiver.
    if (event.flags & (EventFlags::control | EventFlags::command)) return;
    const auto target = displayUnderPointer();
    // The pointer left between two looks: the grab goes at the next one.
    if (!target) return;
    const bool fine = (event.flags & EventFlags::shift) && (event.flags & EventFlags::option);
    takenKeyCodes_.insert(event.keyCode);
    if (event.keyCode == kF1 || event.keyCode == kF2) {
        const auto key = event.keyCode == kF2 ? QELBrightnessRules::Key::up : QELBrightnessRules::Key::down;
        later(Nanos(0), [this, key, fine, display = *target] { press(key, fine, display); });
        return;
    }
    const Nanos now = clock_.uptime();
    if (lastAuxKeyUptime_ > Nanos(0) && now - lastAuxKeyUptime_ < kAuxKeyWindow) return;
    const auto key =
        event.keyCode == kBrightnessUp ? QELBrightnessRules::Key::up : QELBrightnessRules::Key::down;
    later(kKeyDownDelay, [this, key, fine, now, display = *target] {
        if (lastAuxKeyUptime_ < now) press(key, fine, display);
    });
}

void QELBrightness::press(QELBrightnessRules::Key key, bool fine, DisplayID display) {
    const auto session = sessionOn(display);
    if (!session) return;
    const double level =
        QELBrightnessRules::step(session->brightness(), key == QELBrightnessRules::Key::up, fine);
    // Setting sends the level to the receiver.
    if (level != session->brightness()) session->setBrightness(level);
    showHUD(level, display);
}

std::set<DisplayID> QELBrightness::ownDisplays() const {
    const auto displays = environment_.displays ? environment_.displays : DisplaySystem::current();
    const auto online = displays ? displays->onlineDisplays() : std::vector<DisplayID>{};
    std::set<DisplayID> own;
    for (const auto& session : service().sessions()) {
        const DisplayID id = session->captureHooks().virtualDisplayID(*session);
        if (id != 0 && std::find(online.begin(), online.end(), id) != online.end()) own.insert(id);
    }
    return own;
}

std::optional<DisplayID> QELBrightness::displayUnderPointer() const {
    const auto events = environment_.events ? environment_.events : EventSystem::shared();
    const auto displays = environment_.displays ? environment_.displays : DisplaySystem::current();
    if (!events || !displays) return std::nullopt;
    const auto location = events->pointerLocation();
    if (!location) return std::nullopt;
    const auto own = ownDisplays();
    std::vector<QELBrightnessRules::Display> under;
    for (DisplayID id : displays->onlineDisplays()) {
        if (!displays->bounds(id).contains(*location)) continue;
        // Our own virtual displays carry our vendor number; the display system has no other.
        under.push_back(
            {id, own.contains(id) ? QELBrightnessRules::kOwnVendorID : 0u, displays->isInMirrorSet(id)});
        if (under.size() == 8) break;
    }
    return QELBrightnessRules::target(under, own);
}

} // namespace lumivane
