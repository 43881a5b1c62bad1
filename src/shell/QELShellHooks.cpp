#include "shell/QELShellHooks.h"

#include "intents/QELIntentAdaptor.h"
#include "intents/QELIntentBridge.h"
#include "model/QELBrightness.h"
#include "model/QELSenderModel.h"
#include "support/QELLog.h"
#include "ui/hud/QELBrightnessHUD.h"

#include <QCoreApplication>

namespace lumivane::QELShellHooks {

void makeStatusMenu(QELSenderModel&, UpdateCheck&) {}

void setIntentModel(QELSenderModel& model) {
    QELIntentBridge::model = &model;
    std::string why;
    if (!QELIntentAdaptor::registerOnSessionBus(QCoreApplication::instance(), why))
        QELLog::note("[intents] not on the session bus: " + why);
}

void startBrightness() {
    QELBrightness::shared().start(std::make_shared<QELBrightnessHUD>());
}

} // namespace lumivane::QELShellHooks
