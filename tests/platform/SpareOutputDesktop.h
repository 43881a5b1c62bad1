#pragma once
// What the spare-output tests read and leave on an Xorg dummy server: the screen's resources as
// one comparable value, the program's modes, the pointer, a window of an X client, and leftovers
// of a run that owned an output or a monitor.
#include "platform/linux/RandrOwnership.h"
#include "platform/linux/ScreenRect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumivane::testkit {

// The screen's outputs, CRTCs and modes with each CRTC's place and mode, and the screen's size.
std::string screenResources(const std::string& display);
// Names of modes that carry the program's prefix.
std::vector<std::string> ownModes(const std::string& display);
std::vector<std::string> ownMonitors(const std::string& display);
std::pair<int, int> screenSize(const std::string& display);
// Areas of the CRTCs that show a picture, in the server's order.
std::vector<ScreenRect> shownAreas(const std::string& display);

// Moves the pointer there with XTest and reads back where the server put it.
std::pair<int, int> movePointer(const std::string& display, int x, int y);

// A run's leftovers as a kill would leave them: the screen grown to `grownWidth` (its former
// size on record), and an output showing a 1920x1080 mode of the run right of the desktop, or a
// monitor there.
void leaveOutput(const std::string& display, const RandrOwner& owner, int grownWidth);
void leaveMonitor(const std::string& display, const RandrOwner& owner, int grownWidth);

// A pid that no process has any more.
pid_t deadPid();

} // namespace lumivane::testkit
