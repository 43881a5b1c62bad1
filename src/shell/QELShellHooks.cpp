#include "shell/QELShellHooks.h"

namespace lumivane::QELShellHooks {

void makeStatusMenu(QELSenderModel&, UpdateCheck&) {}

void setIntentModel(QELSenderModel&) {}

void startBrightness() {}

void renderSnapshots(const std::filesystem::path&) {}

} // namespace lumivane::QELShellHooks
