#pragma once
#include <string>
#include <string_view>

namespace lumivane {

// The decimal digits of a typed pairing code, in order, as ASCII; digits of other scripts
// (full-width, Arabic-Indic, ...) count as their ASCII value, everything else is dropped. Every
// copy of the code made on the way is wiped.
std::string pairingCodeDigits(std::string_view typed);

// Copies a secret into `to` and wipes `from`'s whole buffer, leaving it empty. A std::move would
// leave a short string's characters after the first in the moved-from buffer; `to`'s old
// content is wiped before it is overwritten.
void moveSecret(std::string& from, std::string& to);

// Zeroes a string's whole buffer (its capacity, not just its size) and empties it.
void wipeSecret(std::string& secret);

} // namespace lumivane
