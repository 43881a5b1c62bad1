#pragma once
#include <filesystem>

namespace lumivane {

class QELSenderModel;
class QELStatusMenu;
class UpdateCheck;

// The seams of the start-up that later parts fill: each is a no-op until its part lands.
namespace QELShellHooks {

// The status-bar item and its menu over the model and the update check; kept as long as the model.
QELStatusMenu& makeStatusMenu(QELSenderModel& model, UpdateCheck& updates);
// Opening at login is on: writes the autostart entry again in this version's form.
void renewLoginItem();
// Lets the desktop's intents reach the model: its D-Bus interface on the session bus.
void setIntentModel(QELSenderModel& model);
// Starts the brightness feature.
void startBrightness();

} // namespace QELShellHooks

} // namespace lumivane
