#pragma once

namespace lumivane {

// Whether this computer has a screen of its own; asked once when the model is made.
namespace QELBuiltInScreen {

// A built-in panel among the outputs of the X screen named by $DISPLAY.
bool builtInDisplayOnline();
// A closed lid still counts: the panel is there, only switched off.
bool hasLid();
bool present();

} // namespace QELBuiltInScreen
} // namespace lumivane
