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

std::string canonicalUUID(std::string_view text) {
    if (text.size() != 36) return {};
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        char& c = out[i];
        if (dash) {
            if (c != '-') return {};
            continue;
        }
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
        else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return {};
    }
    return out;
}

bool isUUIDText(std::string_view text) {
    return !canonicalUUID(text).empty();
}

} // namespace lumivane
