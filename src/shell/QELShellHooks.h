#pragma once
#include "ui/menu/QELStatusMenu.h"

#include <filesystem>

namespace lumivane {

class QELAppearance;
class QELSenderModel;
class QELStatusMenu;
class QELWindowRegistry;
class UpdateCheck;

// The start-up's links to the features around the windows: the status menu, the login item, the
// desktop's intents and the brightness keys.
namespace QELShellHooks {

// The status-bar item and its menu over the model and the update check, its icon in the shade of
// the desktop's panels, opening the windows of `windows`; kept as long as the model.
QELStatusMenu& makeStatusMenu(QELSenderModel& model, QELWindowRegistry& windows, UpdateCheck& updates,
                              QELAppearance& appearance);
// A status menu whose tray check follows the desktop's tray where the platform can watch it (a tray
// that goes away brings the windows' menu button back at once); Qt's answer elsewhere.
QELStatusMenu* makeMenuFollowingTray(QELSenderModel& model, QELStatusMenuActions actions,
                                     QELStatusMenuOptions options, QObject* parent);
// Opening at login is on: writes the autostart entry again in this version's form.
void renewLoginItem();
// Lets the desktop's intents reach the model: its D-Bus interface on the session bus.
void setIntentModel(QELSenderModel& model);
// Gives up the bus name, for the start that becomes the instance next.
void leaveSessionBus();
// Starts the brightness feature.
void startBrightness();

} // namespace QELShellHooks

} // namespace lumivane
