#include "session/KGSessionText.h"

namespace lumivane {

std::string trimmedText(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kSpace);
    return std::string(text.substr(first, last - first + 1));
}

std::string clipboardSizeClass(size_t bytes) {
    if (bytes < 100) return "under 100 bytes";
    if (bytes < 10240) return "100 bytes-10 KB";
    return "over 10 KB";
}

} // namespace lumivane
