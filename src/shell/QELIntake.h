#pragma once
#include <string>

namespace lumivane {

class QELWindowRegistry;
class KGSenderAutomation;

// Where other starts' requests and opened URLs go. Main thread only.
namespace QELIntake {

// Logs the URL (as outside text) and hands it to the automation as not the model's own.
void deliver(KGSenderAutomation& automation, const std::string& url);

enum class Reopen { showedDefault, alreadyShown, broughtBack };
// A reopen: before any window showed, the main window opens; a main window shown and not
// minimised is left alone; otherwise the registry brings it back.
Reopen reopen(QELWindowRegistry& windows);

} // namespace QELIntake

} // namespace lumivane
