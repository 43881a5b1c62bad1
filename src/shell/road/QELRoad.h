#pragma once

namespace lumivane {

class QELSenderModel;
class QELWindowRegistry;

// The app's road (scripts/app-road, tests/e2e) drives the installed program like a person and
// reads back what it showed. Its hooks live here, out of the program's own way: with
// LUMIVANE_PHASE_GRABS naming a folder, the main window's phases are saved there (QELPhaseGrabs)
// and where each control is on screen is kept there for the driver (QELControlPositions).
namespace QELRoad {

inline constexpr const char* kVariable = "LUMIVANE_PHASE_GRABS";

// The one call from the program's start, before any window is made. Without the variable it reads
// one environment variable and makes nothing; with it the hooks live as long as `windows`.
void enterIfAsked(QELSenderModel& model, QELWindowRegistry& windows);

} // namespace QELRoad

} // namespace lumivane
