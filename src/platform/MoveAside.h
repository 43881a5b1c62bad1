#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace lumivane {

// Moves an unusable file (settings, a cache) out of the way under the next free number, as
// "<file>.corrupt.N", so that an earlier copy is never overwritten; of those copies the last
// three are kept. The new name, or absent with `error` set when the file could not be moved.
std::optional<std::filesystem::path> moveAsideNumbered(const std::filesystem::path& file,
                                                       std::string* error = nullptr);

} // namespace lumivane
