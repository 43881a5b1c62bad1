#include "model/QELSenderModel.h"

#include "platform/Permissions.h"
#include "platform/SerialQueue.h"
#include "platform/SystemSettings.h"
#include "platform/UserDefaults.h"

#include <utility>

namespace lumivane {

QELOnlyIMacRules::Inputs QELSenderModel::onlyIMacInputs() {
    QELOnlyIMacRules::Inputs inputs;
    inputs.screenRecording = service_ ? hasScreenRecording(false) : true;
    inputs.launchAtLogin = loginItem_.enabled;
    inputs.launchAtLoginNeedsApproval = loginItem_.needsApproval;
    inputs.canRegisterLogin = !loginItem_.unavailable;
    inputs.autoConnect = choices_.autoConnect;
    inputs.inputRole = choices_.inputRole;
    inputs.takesReceiverInput =
        service_ ? permissions_->granted(Permissions::Kind::accessibility) : !preview_.receiverInputRefused;
    inputs.screenSharing = readiness_.sharing.screenSharing;
    inputs.remoteLogin = readiness_.sharing.remoteLogin;
    return inputs;
}

std::vector<QELSenderModel::OnlyIMacRow> QELSenderModel::onlyIMacRows() {
    const auto inputs = onlyIMacInputs();
    const auto texts = strings();
    std::vector<OnlyIMacRow> rows;
    for (const auto row : QELOnlyIMacRules::kRows) {
        const auto state = QELOnlyIMacRules::state(row, inputs);
        rows.push_back({row, state, QELOnlyIMacRules::showsStateOnly(row),
                        texts.onlyIMacRow(row, state, onlyIMacUnanswered(row, state))});
    }
    return rows;
}

bool QELSenderModel::onlyIMacUnanswered(QELOnlyIMacRules::Row row, QELOnlyIMacRules::State state) const {
    using Row = QELOnlyIMacRules::Row;
    if (state == QELOnlyIMacRules::State::done) return false;
    if (row == Row::screenRecording) return unanswered(Permissions::Kind::screenRecording);
    if (row == Row::keyboardMouse && choices_.inputRole == QELInputRole::iMacControlsMac)
        return unanswered(Permissions::Kind::accessibility);
    return false;
}

std::string QELSenderModel::onlyIMacSummary() {
    return strings().onlyIMacSummary(QELOnlyIMacRules::readyCount(onlyIMacInputs()),
                                     int(QELOnlyIMacRules::kRows.size()));
}

void QELSenderModel::fixOnlyIMac(QELOnlyIMacRules::Row row) {
    using Row = QELOnlyIMacRules::Row;
    switch (row) {
    case Row::screenRecording:
        requestScreenRecording();
        break;
    case Row::openAtLogin:
        if (loginItem_.needsApproval)
            openLoginItemsSettings();
        else if (hooks_.setLaunchAtLogin)
            hooks_.setLaunchAtLogin(true);
        break;
    case Row::autoConnect:
        setAutoConnect(true);
        break;
    case Row::keyboardMouse:
        // Chosen already: what is missing is this computer's, which the Permissions window names.
        if (choices_.inputRole != QELInputRole::iMacControlsMac)
            setInputRole(QELInputRole::iMacControlsMac);
        else if (service_)
            service_->openAccessibilitySettings();
        break;
    case Row::screenSharing:
    case Row::remoteLogin:
        SystemSettings::shared()->openURL(kSharingSettingsURL);
        break;
    }
    // Drawn again even when nothing published changed: a fix may only have opened settings.
    Q_EMIT changed();
}

void QELSenderModel::refreshSharingState() {
    if (!service_) return;
    hasScreenRecording(true);
    std::function<QELSharingState()> read = hooks_.readSharingState;
    if (!read) {
        // The lists are read here: the defaults belong to the main thread.
        QELSharingState::Sources sources;
        if (auto units = defaults_->stringArray(QELSharingState::kScreenSharingUnitsKey))
            sources.screenSharingUnits = *units;
        if (auto units = defaults_->stringArray(QELSharingState::kRemoteLoginUnitsKey))
            sources.remoteLoginUnits = *units;
        sources.abandoned = [abandoned = sharingAbandoned_] { return abandoned->load(); };
        read = [sources] { return QELSharingState::read(sources); };
    }
    if (sharingReadOut_) {
        sharingReadAgain_ = true;
        return;
    }
    sharingReadOut_ = true;
    if (!sharingQueue_) sharingQueue_ = std::make_unique<SerialQueue>("qel.sharing-state");
    QPointer<QELSenderModel> weak(this);
    sharingQueue_->async([weak, read = std::move(read)] {
        const auto state = read();
        runOnMain([weak, state] {
            if (!weak) return;
            weak->sharingReadOut_ = false;
            weak->publish(weak->readiness_.sharing, state);
            if (std::exchange(weak->sharingReadAgain_, false)) weak->refreshSharingState();
        });
    });
}

} // namespace lumivane
