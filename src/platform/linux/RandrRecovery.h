#pragma once
#include <string>

namespace lumivane {

// Puts back what runs of the program that are gone left on an X screen, by the ownership record
// on its root window: output modes and the CRTCs showing them, monitors (also those whose name
// alone says a dead run made them), and the screen's size from before they grew it once no live
// run holds anything there. A run that lives keeps all of its own. Each step is logged. Runs at
// start before the application reads the screens (so its windows open on the main output where
// the screen has it again) and before a backend is chosen (so the room it measures is the
// person's own), and again when the X connection comes back after breaking. Nothing happens
// without RandR 1.5.
void recoverLeftDisplays(const std::string& xDisplay);

} // namespace lumivane
