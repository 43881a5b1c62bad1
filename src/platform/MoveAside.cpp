#include "platform/MoveAside.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace lumivane {

namespace {
// The number N of a sibling named "<file>.corrupt.N", if the name has that form.
std::optional<unsigned long> corruptCopyNumber(const std::filesystem::path& file,
                                               const std::filesystem::path& candidate) {
    const std::string prefix = file.filename().string() + ".corrupt.";
    const std::string name = candidate.filename().string();
    if (!name.starts_with(prefix) || name.size() == prefix.size() || name.size() - prefix.size() > 9)
        return std::nullopt;
    unsigned long number = 0;
    for (char c : name.substr(prefix.size())) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<unsigned long>(c - '0');
    }
    return number;
}
} // namespace

std::optional<std::filesystem::path> moveAsideNumbered(const std::filesystem::path& file,
                                                       std::string* error) {
    constexpr unsigned long kKeptCopies = 3;
    std::error_code ec;
    std::vector<std::pair<unsigned long, std::filesystem::path>> copies;
    const auto folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    for (const auto& item : std::filesystem::directory_iterator(folder, ec))
        if (auto number = corruptCopyNumber(file, item.path())) copies.emplace_back(*number, item.path());
    unsigned long next = 1;
    for (const auto& [number, path] : copies)
        next = std::max(next, number + 1);
    auto aside = file;
    aside += ".corrupt." + std::to_string(next);
    std::filesystem::rename(file, aside, ec);
    if (ec) {
        if (error) *error = ec.message();
        return std::nullopt;
    }
    for (const auto& [number, path] : copies)
        if (number + kKeptCopies <= next) std::filesystem::remove(path, ec);
    return aside;
}

} // namespace lumivane
