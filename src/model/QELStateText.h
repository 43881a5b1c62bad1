#pragma once
#include "link/QELSecurityState.h"
#include "support/KGDisplaySenderStatusState.h"

#include <string>

namespace lumivane {

// One stable written form of the engine's states for log lines and for comparing a status with
// an earlier one: the case name, then any values in parentheses separated by ", ", labelled
// values as "label: value", texts in double quotes ("connecting(\"10.0.0.2\")",
// "needsCode(secondsLeft: 42, identityChanged: false)").
// "true" or "false", as the transition line and the state texts write a flag.
std::string textualForm(bool value);
std::string textualForm(const KGDisplaySenderStatusState& status);
std::string textualForm(const QELSecurityState& security);

} // namespace lumivane
