#include "shell/QELShellHooks.h"

#include "model/QELBrightness.h"
#include "ui/hud/QELBrightnessHUD.h"

namespace lumivane::QELShellHooks {

void makeStatusMenu(QELSenderModel&, UpdateCheck&) {}

void setIntentModel(QELSenderModel&) {}

void startBrightness() {
    QELBrightness::shared().start(std::make_shared<QELBrightnessHUD>());
}

void renderSnapshots(const std::filesystem::path&) {}

} // namespace lumivane::QELShellHooks
