#pragma once
#include <string>

namespace lumivane {

// Where a copy of the program may register itself to open at login: only a stable, installed
// copy, since the desktop keeps starting whatever path the entry names.
namespace QELLoginItemRules {

// An application folder ("….app") inside /Applications or the home's Applications folder, never
// from a mounted volume or a quarantine location; else a program under /usr, /opt or the home's
// .local folder. A build tree cannot register.
bool canRegister(const std::string& bundlePath, const std::string& home);

} // namespace QELLoginItemRules
} // namespace lumivane
