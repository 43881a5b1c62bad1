// Language files and the placeholder filling of their texts.
#include "support/KGLocalizationStore.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto table = lumivane::KGLocalizationStore::parseTable(text);
    if (table) {
        for (const auto& [key, value] : *table)
            lumivane::fillPlaceholders(value, {{"ip", key}, {key, "v"}});
    }
    lumivane::fillPlaceholders(text, {{"a", "%{b}"}, {"b", "x"}});
    return 0;
}
