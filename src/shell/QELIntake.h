#pragma once
#include <string>

namespace lumivane {

class QELWindowRegistry;
class KGSenderAutomation;

// Where other starts' requests and opened URLs go. Main thread only.
namespace QELIntake {

// Logs the URL (as outside text) and hands it to the automation as not the model's own.
void deliver(KGSenderAutomation& automation, const std::string& url);

enum class Reopen { showedDefault, broughtBack };
// A reopen: before any window showed, the main window opens; afterwards the registry brings the
// main window to the front whatever its state (minimised, closed, behind other windows): the
// desktop may not say that it minimised the window.
Reopen reopen(QELWindowRegistry& windows);

} // namespace QELIntake

} // namespace lumivane
