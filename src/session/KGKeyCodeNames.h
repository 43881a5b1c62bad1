#pragma once
#include <cstdint>
#include <string>

namespace lumivane {

// The names of keys in a shortcut's text form: arrows and editing keys as their symbols, F1-F12,
// and the ANSI letter, digit and punctuation keys as their characters.
namespace KGKeyCodeNames {

// The key's name, else "key" followed by the code in decimal (key200).
std::string name(uint16_t keyCode);

} // namespace KGKeyCodeNames

} // namespace lumivane
