#pragma once
#include "support/UUIDText.h"

#include <string>
#include <string_view>

namespace lumivane {

// Text without leading and trailing white space and line breaks: ASCII spaces and controls
// \t \n \v \f \r, and the Unicode spaces and line separators (U+0085, U+00A0, U+1680,
// U+2000…U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) as UTF-8.
std::string_view trimmedWhitespaceAndNewlines(std::string_view text);

// The text with A-Z as a-z; every other byte as it is.
std::string asciiLowercased(std::string_view text);

} // namespace lumivane
