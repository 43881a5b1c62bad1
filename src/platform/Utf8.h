#pragma once
#include <string>
#include <string_view>

namespace lumivane {

// Text from the network, files or the Keychain may hold bytes that are not UTF-8. Wherever such
// bytes become text (stored settings, names on screen, JSON, logs) they go through validUtf8, so
// that every reader of the same bytes sees the same text.
bool isValidUtf8(std::string_view bytes);
// Each maximal invalid subsequence (an overlong form, a surrogate, a code point past U+10FFFF, a
// stray or cut-short sequence) becomes U+FFFD; valid text comes back unchanged.
std::string validUtf8(std::string_view bytes);

} // namespace lumivane
