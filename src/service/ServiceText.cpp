#include "service/ServiceText.h"

#include <array>
#include <cctype>

namespace lumivane {

namespace {

constexpr std::array<std::string_view, 19> kUnicodeSpaces{
    "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
    "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
};

bool isAsciiSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The length of the white space that `text` starts (or, with `atEnd`, ends) with, 0 if none.
size_t spaceLength(std::string_view text, bool atEnd) {
    if (text.empty()) return 0;
    char edge = atEnd ? text.back() : text.front();
    if (isAsciiSpace(edge)) return 1;
    auto matches = [&](std::string_view space) {
        return atEnd ? text.ends_with(space) : text.starts_with(space);
    };
    for (auto space : kUnicodeSpaces)
        if (matches(space)) return space.size();
    return 0;
}

} // namespace

std::string_view trimmedWhitespaceAndNewlines(std::string_view text) {
    while (size_t n = spaceLength(text, false))
        text.remove_prefix(n);
    while (size_t n = spaceLength(text, true))
        text.remove_suffix(n);
    return text;
}

std::string asciiLowercased(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

} // namespace lumivane
