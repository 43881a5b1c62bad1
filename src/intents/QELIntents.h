#pragma once
#include "model/QELIntentFailure.h"
#include "model/QELStoredChoices.h"
#include "support/KGDisplayCapturePreset.h"

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>
#include <vector>

namespace lumivane {

class QELSenderModel;

// What one intent run answers: a failure, or success with a text (Read Status) or none.
struct QELIntentResult {
    std::optional<QELIntentFailure> failure;
    std::string text;
};

// A receiver in sight as the intents show it.
struct QELIMacEntity {
    std::string id;
    std::string name;
    std::string detail;
    bool operator==(const QELIMacEntity&) const = default;
};

// The intents as plain operations on the model the caller took from QELIntentBridge::readyModel().
// The waiting ones hold the model weakly; one that goes away ends the run with success.
namespace QELIntents {

QCoro::Task<QELIntentResult> useAsDisplay(QELSenderModel& model, std::optional<std::string> receiverKey);
QELIntentResult disconnect(QELSenderModel& model);
QCoro::Task<QELIntentResult> setPicture(QELSenderModel& model, KGDisplayCapturePreset preset);
QELIntentResult setSound(QELSenderModel& model, QELSound sound);
QELIntentResult setDisplayMode(QELSenderModel& model, QELDisplayMode mode);
QELIntentResult setInput(QELSenderModel& model, QELInputRole role);
QCoro::Task<QELIntentResult> readStatus(QELSenderModel& model);

// The unknown entity's name: an id that names no receiver in sight still gives one entity.
inline constexpr const char* kUnknownReceiverName = "Receiver";
// One entity per id, in order, from the bridge's model; without a model an empty list.
std::vector<QELIMacEntity> entities(const std::vector<std::string>& ids);
// Every receiver in sight, in list order (empty without a model).
std::vector<QELIMacEntity> suggestedEntities();

} // namespace QELIntents

} // namespace lumivane
