#include "support/UUIDText.h"

namespace lumivane {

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
