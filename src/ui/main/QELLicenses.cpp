#include "ui/main/QELLicenses.h"

#include "support/KGLocalizationStore.h"

#include <system_error>

namespace lumivane::QELLicenses {

std::vector<std::filesystem::path> defaultCandidates() {
    std::vector<std::filesystem::path> out;
    if (const auto exe = KGLocalizationStore::executableDirectory(); !exe.empty()) {
        out.push_back(exe / "Licenses");
        out.push_back(exe.parent_path() / "share" / "lumivane" / "Licenses");
    }
#ifdef LUMIVANE_INSTALL_LICENSES_DIR
    out.push_back(LUMIVANE_INSTALL_LICENSES_DIR);
#endif
    return out;
}

std::optional<std::filesystem::path> folder(const std::vector<std::filesystem::path>& candidates) {
    for (const auto& candidate : candidates) {
        std::error_code error;
        if (std::filesystem::exists(candidate, error)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> folder() {
    return folder(defaultCandidates());
}

} // namespace lumivane::QELLicenses
