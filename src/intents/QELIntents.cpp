#include "intents/QELIntents.h"

#include "intents/QELIntentBridge.h"
#include "model/QELSenderModel.h"

#include <QPointer>

#include <algorithm>

namespace lumivane::QELIntents {

namespace {

QELIntentResult outcome(const QELSenderModel::ShortcutOutcome& failure) {
    return {failure, {}};
}

QELIMacEntity entityOf(const QELReceiver& receiver) {
    return {receiver.id, receiver.name, receiver.detail};
}

std::vector<QELReceiver> inSight() {
    return QELIntentBridge::model ? QELIntentBridge::model->iMacsInSight() : std::vector<QELReceiver>{};
}

} // namespace

QCoro::Task<QELIntentResult> useAsDisplay(QELSenderModel& model, std::optional<std::string> receiverKey) {
    co_return outcome(co_await model.connectForShortcut(std::move(receiverKey)));
}

QELIntentResult disconnect(QELSenderModel& model) {
    model.disconnectForShortcut();
    return {};
}

QCoro::Task<QELIntentResult> setPicture(QELSenderModel& model, KGDisplayCapturePreset preset) {
    co_return outcome(co_await model.setPictureForShortcut(preset));
}

QELIntentResult setSound(QELSenderModel& model, QELSound sound) {
    model.setSound(sound);
    return {};
}

QELIntentResult setDisplayMode(QELSenderModel& model, QELDisplayMode mode) {
    model.setDisplayMode(mode);
    return {};
}

QELIntentResult setInput(QELSenderModel& model, QELInputRole role) {
    return outcome(model.setInputRoleForShortcut(role));
}

QCoro::Task<QELIntentResult> readStatus(QELSenderModel& model) {
    QPointer<QELSenderModel> weak(&model);
    co_await model.waitForIMacsAfterLaunch();
    co_return QELIntentResult{std::nullopt, weak ? weak->statusLine() : std::string()};
}

std::vector<QELIMacEntity> entities(const std::vector<std::string>& ids) {
    // Before start-up has stored the model the query knows nothing, not even unknown receivers.
    if (!QELIntentBridge::model) return {};
    const auto listed = inSight();
    std::vector<QELIMacEntity> out;
    out.reserve(ids.size());
    for (const auto& id : ids) {
        auto found =
            std::find_if(listed.begin(), listed.end(), [&](const QELReceiver& r) { return r.id == id; });
        out.push_back(found != listed.end() ? entityOf(*found) : QELIMacEntity{id, kUnknownReceiverName, ""});
    }
    return out;
}

std::vector<QELIMacEntity> suggestedEntities() {
    std::vector<QELIMacEntity> out;
    for (const auto& receiver : inSight())
        out.push_back(entityOf(receiver));
    return out;
}

} // namespace lumivane::QELIntents
