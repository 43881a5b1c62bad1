#include "session/KGKeyCodeNames.h"

#include <string_view>
#include <unordered_map>
#include <utility>

namespace lumivane::KGKeyCodeNames {

namespace {

// The Mac's virtual key codes of the ANSI layout; no code occurs twice.
constexpr std::pair<uint16_t, std::string_view> kNames[] = {
    // Arrows, editing and navigation.
    {123, "←"},
    {124, "→"},
    {125, "↓"},
    {126, "↑"},
    {36, "↩"},
    {48, "⇥"},
    {49, "Space"},
    {51, "⌫"},
    {53, "⎋"},
    {117, "⌦"},
    {115, "↖"},
    {119, "↘"},
    {116, "⇞"},
    {121, "⇟"},
    // Function keys.
    {122, "F1"},
    {120, "F2"},
    {99, "F3"},
    {118, "F4"},
    {96, "F5"},
    {97, "F6"},
    {98, "F7"},
    {100, "F8"},
    {101, "F9"},
    {109, "F10"},
    {103, "F11"},
    {111, "F12"},
    // Letters.
    {0, "A"},
    {11, "B"},
    {8, "C"},
    {2, "D"},
    {14, "E"},
    {3, "F"},
    {5, "G"},
    {4, "H"},
    {34, "I"},
    {38, "J"},
    {40, "K"},
    {37, "L"},
    {46, "M"},
    {45, "N"},
    {31, "O"},
    {35, "P"},
    {12, "Q"},
    {15, "R"},
    {1, "S"},
    {17, "T"},
    {32, "U"},
    {9, "V"},
    {13, "W"},
    {7, "X"},
    {16, "Y"},
    {6, "Z"},
    // Digits.
    {29, "0"},
    {18, "1"},
    {19, "2"},
    {20, "3"},
    {21, "4"},
    {23, "5"},
    {22, "6"},
    {26, "7"},
    {28, "8"},
    {25, "9"},
    // Punctuation.
    {27, "-"},
    {24, "="},
    {33, "["},
    {30, "]"},
    {41, ";"},
    {39, "'"},
    {43, ","},
    {47, "."},
    {44, "/"},
    {42, "\\"},
    {50, "`"},
};
static_assert(std::size(kNames) == 73);

const std::unordered_map<uint16_t, std::string_view>& table() {
    static const std::unordered_map<uint16_t, std::string_view> names(std::begin(kNames), std::end(kNames));
    return names;
}

} // namespace

std::string name(uint16_t keyCode) {
    const auto& names = table();
    if (auto found = names.find(keyCode); found != names.end()) return std::string(found->second);
    return "key" + std::to_string(keyCode);
}

} // namespace lumivane::KGKeyCodeNames
