#pragma once
#include <string>

namespace lumivane {

namespace QELCodeEntryRules {

constexpr std::size_t kCodeLength = 6;

// What a person typed or pasted into the pairing-code field, reduced to the code: the first six
// characters (grapheme clusters) that are one scalar with a whole numeric value from 0 to 9, as
// ASCII digits. So full-width and other scripts' digits count; letters, spaces, dashes, tens,
// fractions and a digit with a combining mark do not. UTF-8 in and out; invalid input gives "".
std::string cleaned(const std::string& typed);

} // namespace QELCodeEntryRules

} // namespace lumivane
