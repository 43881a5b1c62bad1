#include "intents/QELIntentBridge.h"

#include "model/QELSenderModel.h"
#include "model/QELStrings.h"
#include "support/KGDisplaySenderLanguage.h"

namespace lumivane {

QPointer<QELSenderModel> QELIntentBridge::model;

QELIntentBridge::Ready QELIntentBridge::readyModel() {
    if (model) return {model.data(), {}};
    const bool zh = KGDisplaySenderLanguageStorage::load() != KGDisplaySenderLanguage::english;
    return {nullptr, QELIntentFailure{QELStrings(zh).shortcutStillStarting()}};
}

} // namespace lumivane
