#pragma once
#include <string>
#include <string_view>

namespace lumivane {

// The upper-case form of a UUID written as 36 characters (8-4-4-4-12 hexadecimal digits, either
// case); "" for any other text.
std::string canonicalUUID(std::string_view text);
bool isUUIDText(std::string_view text);

} // namespace lumivane
