#pragma once
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

namespace lumivane {

// How deep outside JSON (a settings file, a stored record, a wire payload) may nest. The document
// type copies and compares recursively: without a bound, a file of a few hundred kilobytes of
// brackets overflows the stack.
inline constexpr size_t kMaxJsonDepth = 64;

// Parses JSON nested at most `maxDepth` arrays and objects deep, without exceptions. Anything
// else (not JSON, trailing bytes, deeper nesting) gives a discarded value (is_discarded()), with
// the reason in `error` when given. The nesting is refused as soon as it is met, before the
// deeper part is built. Strings are moved out of the parser, never copied: a large text exists once.
// A top-level array longer than `maxRootItems` is refused as soon as its next item starts, so a
// stored list far past its bound costs no more than the bound.
nlohmann::json parseBoundedJson(std::span<const uint8_t> bytes, std::string* error = nullptr,
                                size_t maxDepth = kMaxJsonDepth, size_t maxRootItems = SIZE_MAX);
nlohmann::json parseBoundedJson(std::string_view text, std::string* error = nullptr,
                                size_t maxDepth = kMaxJsonDepth, size_t maxRootItems = SIZE_MAX);

// How many arrays and objects deep `value` nests (0 for a scalar); counted without recursion.
size_t jsonDepth(const nlohmann::json& value);

} // namespace lumivane
