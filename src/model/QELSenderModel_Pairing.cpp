#include "model/QELDurations.h"
#include "model/QELPairingRules.h"
#include "model/QELSenderModel.h"

#include "link/QELPairingStore.h"
#include "platform/Clock.h"
#include "platform/UnifiedLog.h"
#include "platform/UserDefaults.h"
#include "service/KGDisplaySenderService.h"
#include "support/QELLog.h"

#include <QString>

#include <algorithm>

namespace lumivane {

namespace {

using K = QELSecurityState::Kind;

std::string lowercasedID(const std::string& text) {
    return QString::fromStdString(text).toLower().toStdString();
}

} // namespace

std::optional<QELCodeNote> QELSenderModel::codeNoteFor(const QELSecurityState& state,
                                                       std::optional<QELCodeNote> current) {
    switch (state.kind()) {
    case K::wrongCode:
        return QELCodeNote::wrong;
    case K::codeExpired:
        return QELCodeNote::expired;
    // The note survives the redial and the new code that follow it.
    case K::needsCode:
    case K::negotiating:
    case K::checkingCode:
        return current;
    default:
        return std::nullopt;
    }
}

void QELSenderModel::followPairing(const QELSecurityState& state) {
    if (state == pairing_.lastSecurity) return;
    pairing_.lastSecurity = state;
    codeTimer_.stop();
    lockTimer_.stop();
    const auto now = clock_->wall();
    if (state.kind() == K::locked) {
        publish(pairing_.lockEnd,
                std::optional<TimePoint>(now + wallDurationOf(std::max<int64_t>(state.lockSeconds(), 1))));
        QELLog::note("[qel] pairing locked on the iMac for " + std::to_string(state.lockSeconds()) + " s");
        startTimerAt(lockTimer_, *pairing_.lockEnd + wallDurationOf(0.5), &QELSenderModel::lockIsOver);
        return;
    }
    publish(pairing_.lockEnd, std::optional<TimePoint>());
    switch (state.kind()) {
    case K::needsCode:
        startTimerAt(codeTimer_,
                     now + wallDurationOf(static_cast<double>(std::max<int64_t>(state.secondsLeft(), 0)) + 1),
                     &QELSenderModel::codeRanOut);
        break;
    case K::negotiating:
        break;
    case K::wrongCode:
        pairing_.expiredInARow = 0;
        askForNewCode("the code did not match");
        break;
    case K::codeExpired:
        if (++pairing_.expiredInARow >= kExpiredCodesBeforeGivingUp)
            giveUpAskingForCodes();
        else
            askForNewCode("the code expired");
        break;
    case K::encrypted:
        pairing_.expiredInARow = 0;
        checkPairedList(state);
        break;
    default:
        pairing_.expiredInARow = 0;
        break;
    }
}

void QELSenderModel::startTimerAt(MainTimer& timer, TimePoint date, void (QELSenderModel::*action)()) {
    const auto wait = std::max(date - clock_->wall(), std::chrono::system_clock::duration::zero());
    QPointer<QELSenderModel> weak(this);
    timer.startOnce(std::chrono::duration_cast<std::chrono::nanoseconds>(wait), [weak, action] {
        if (weak) (weak.data()->*action)();
    });
}

void QELSenderModel::codeRanOut() {
    auto* s = session();
    if (!s || s->qelSecurity().kind() != K::needsCode) return;
    QELLog::note("[qel] the pairing code ran out; asking the iMac for a new one");
    s->qelCodeExpired();
}

void QELSenderModel::lockIsOver() {
    auto* s = session();
    if (!s || s->qelSecurity().kind() != K::locked) return;
    QELLog::note("[qel] the pairing lock is over; asking the iMac for a code");
    retrySecurely();
}

void QELSenderModel::askForNewCode(const std::string& reason) {
    // After the refresh that saw the state; by then the person or the session may have moved on.
    QMetaObject::invokeMethod(
        this,
        [this, reason] {
            auto* s = session();
            if (!s) return;
            const auto kind = s->qelSecurity().kind();
            if (kind != K::wrongCode && kind != K::codeExpired) return;
            QELLog::note("[qel] " + reason + "; asking the iMac for a new code");
            retrySecurely();
        },
        Qt::QueuedConnection);
}

void QELSenderModel::giveUpAskingForCodes() {
    QELLog::note("[qel] " + std::to_string(pairing_.expiredInARow) +
                 " pairing codes ran out unanswered; stopped asking");
    pairing_.expiredInARow = 0;
    QMetaObject::invokeMethod(
        this, [this] { disconnect(false); }, Qt::QueuedConnection);
}

void QELSenderModel::checkPairedList(const QELSecurityState& state) {
    auto* s = session();
    if (!s || !pairing_.pairedLoaded) return;
    const auto expected = pairingStore().expectedReceiverID(s->qelReceiverHint());
    const std::string hex = expected ? QELPairingStore::hex(*expected) : std::string();
    const bool listed =
        std::any_of(pairing_.paired.begin(), pairing_.paired.end(), [&](const QELPairedReceiver& p) {
            return expected ? lowercasedID(p.id) == hex : p.name == state.receiverName();
        });
    // A receiver paired just now joins the settings' list.
    if (!listed) refreshPairedIMacs();
}

void QELSenderModel::retrySecurely() {
    flow_.heldFailure.reset();
    flow_.pausedUntilReplug = false;
    if (auto* s = session()) {
        s->setQelSecurity(QELSecurityState::negotiating());
        // A session still on its connection gets its new code there.
        if (!s->connection()) s->connect();
    }
    refresh();
}

void QELSenderModel::submitCode(const std::string& code) {
    flow_.heldFailure.reset();
    flow_.pausedUntilReplug = false;
    if (auto* s = session()) s->qelSubmitPairingCode(code);
    refresh();
}

void QELSenderModel::connectUnencrypted() {
    flow_.heldFailure.reset();
    flow_.pausedUntilReplug = false;
    if (auto* s = session()) s->qelConnectUnencrypted();
    refresh();
}

void QELSenderModel::forgetThisIMac() {
    auto* s = session();
    if (!service_ || !s) return;
    const std::string hint = s->qelReceiverHint();
    if (auto id = pairingStore().expectedReceiverID(hint)) {
        const bool forgotten = pairingStore().forget(QELPairingStore::hex(*id));
        QELLog::note(std::string(forgotten ? "[qel] forgot the paired iMac "
                                           : "[qel] could not forget the paired iMac ") +
                     logSafeField(hint));
    }
    refreshPairedIMacs();
    retrySecurely();
}

void QELSenderModel::forget(const QELPairedReceiver& paired) {
    if (!service_) return;
    flow_.disconnectedThisRun = true;
    // Decided before the record goes: afterwards the session's receiver can no longer be matched.
    auto* s = session();
    const bool sessionIsWithIt =
        s && QELPairingRules::sessionUses(paired, s->qelSecurity(),
                                          pairingStore().expectedReceiverID(s->qelReceiverHint()));
    const std::string named = logSafeField(paired.name) + " (" + logSafeField(paired.id) + ")";
    if (pairingStore().forget(paired.id)) {
        publish(pairing_.forgetFailure, std::optional<std::string>());
        QELLog::note("[qel] forgot the paired iMac " + named);
        if (sessionIsWithIt) {
            QELLog::note("[qel] ending the encrypted session with the iMac just forgotten");
            disconnect(true);
        }
    } else {
        publish(pairing_.forgetFailure, std::optional<std::string>(paired.name));
        QELLog::note("[qel] could not forget the paired iMac " + named + "; it stays paired");
    }
    refreshPairedIMacs();
}

void QELSenderModel::refreshPairedIMacs() {
    if (!service_) return;
    auto paired = pairingStore().pairedReceivers();
    std::stable_sort(
        paired.begin(), paired.end(),
        [](const QELPairedReceiver& a, const QELPairedReceiver& b) { return a.pairedAt > b.pairedAt; });
    pairing_.pairedLoaded = true;
    publish(pairing_.paired, std::move(paired));
}

bool QELSenderModel::allowUnencrypted() const {
    if (!service_) return true;
    if (auto flag = defaults_->boolValue(QELPairingStore::kAllowUnencryptedKey)) return *flag;
    return true;
}

void QELSenderModel::setAllowUnencrypted(bool value) {
    if (!service_ || value == allowUnencrypted()) return;
    defaults_->setBool(QELPairingStore::kAllowUnencryptedKey, value);
    Q_EMIT changed();
    QELLog::note(std::string("[qel] unencrypted connections ") + (value ? "allowed" : "turned off"));
    if (auto* s = session(); s && !value && s->qelSecurity().kind() == K::unencrypted) disconnect(true);
}

bool QELSenderModel::connectsOverNetwork() const {
    if (!service_) return flow_.overNetwork;
    auto* s = session();
    return s && s->transportKind() == KGTransportKind::networkLink;
}

} // namespace lumivane
