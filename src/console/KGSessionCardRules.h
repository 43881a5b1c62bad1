#pragma once
#include <cstddef>
#include <string>

namespace lumivane {

// What a session card decides from a session's state, apart from drawing it.
namespace KGSessionCardRules {

// A fraction as a whole percentage, halves away from zero ("13%" for 0.125); "–%" for a value
// that is not a number or too large to be a level.
std::string percentText(double fraction);

// Connect needs somewhere to dial; a connected session can always be stopped.
bool connectEnabled(bool connected, bool hasDialAddresses);
// The last session stays, and a session on a link is stopped before it goes.
bool removeEnabled(size_t sessionCount, bool connected, bool streaming);

// The key of the card's chip text; the chip is healthy only while streaming.
const char* chipKey(bool connected, bool streaming);

} // namespace KGSessionCardRules

} // namespace lumivane
