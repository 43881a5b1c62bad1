#pragma once
#include <filesystem>
#include <optional>
#include <vector>

namespace lumivane {

// The folder "Licenses" with the third-party licence texts, installed in share/lumivane beside the
// language files and found the same way: next to the program, then its ../share/lumivane.
namespace QELLicenses {
std::vector<std::filesystem::path> defaultCandidates();
// The first candidate that exists.
std::optional<std::filesystem::path> folder(const std::vector<std::filesystem::path>& candidates);
std::optional<std::filesystem::path> folder();
} // namespace QELLicenses

} // namespace lumivane
