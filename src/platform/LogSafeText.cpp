#include "platform/LogSafeText.h"

#include "platform/UnifiedLog.h"

#include <algorithm>
#include <cstring>

extern "C" void lumivane_log_safe_text(const char* text, size_t length, char* out, size_t capacity) {
    if (out == nullptr || capacity == 0) return;
    out[0] = '\0';
    if (text == nullptr) return;
    try {
        const std::string safe = lumivane::logSafeField(std::string_view(text, length));
        size_t n = std::min(safe.size(), capacity - 1);
        while (n > 0 && n < safe.size() && (static_cast<unsigned char>(safe[n]) & 0xC0) == 0x80)
            --n;
        std::memcpy(out, safe.data(), n);
        out[n] = '\0';
    } catch (...) {
        // Nothing crosses into C: a line without the name is better than none.
    }
}
