#pragma once
#include <functional>
#include <string>

namespace lumivane {

// Where other starts' requests and opened URLs go. Main thread only.
namespace QELIntake {

// Logs the URL (as outside text) and hands it to the automation as not the model's own.
void deliver(const std::string& url);

enum class Reopen { showedDefault, alreadyShown, broughtBack };
// A reopen: before the main window ever showed, `showDefault` shows it; a main window shown and
// not minimised is left alone; otherwise the window helper brings it back.
Reopen reopen(const std::function<void()>& showDefault);

} // namespace QELIntake

} // namespace lumivane
