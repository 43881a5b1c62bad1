#include "platform/UnifiedLog.h"

#include "platform/PlatformBackends.h"
#include "platform/ReplaceableShared.h"
#include "platform/Utf8.h"

#include <mutex>

namespace lumivane {

namespace {
ReplaceableShared<UnifiedLog>& sharedLog() {
    static ReplaceableShared<UnifiedLog> instance(
        [] { return makeInstalledBackend(&PlatformBackends::log, "UnifiedLog"); });
    return instance;
}

struct LineCopySlot {
    std::mutex mutex;
    UnifiedLog::LineCopy copy;
};

LineCopySlot& lineCopySlot() {
    static auto* slot = new LineCopySlot; // lines may be written while the process ends
    return *slot;
}
} // namespace

void UnifiedLog::setLineCopy(LineCopy copy) {
    auto& slot = lineCopySlot();
    std::lock_guard lock(slot.mutex);
    slot.copy = std::move(copy);
}

bool UnifiedLog::hasLineCopy() {
    auto& slot = lineCopySlot();
    std::lock_guard lock(slot.mutex);
    return static_cast<bool>(slot.copy);
}

void UnifiedLog::copyLine(std::string_view message, Clock::time_point date) {
    LineCopy copy;
    {
        auto& slot = lineCopySlot();
        std::lock_guard lock(slot.mutex);
        copy = slot.copy;
    }
    if (copy) copy(message, date);
}

std::shared_ptr<UnifiedLog> UnifiedLog::sharedPointer() {
    return sharedLog().get();
}

UnifiedLog& UnifiedLog::shared() {
    // The pointer stays referenced by the slot until replaced; replacing happens in tests and at
    // start-up only, before other threads log.
    return *sharedPointer();
}

void UnifiedLog::setShared(std::shared_ptr<UnifiedLog> log) {
    sharedLog().replace(std::move(log));
}

namespace {

// The code point of a UTF-8 sequence at `at` that a log line shows escaped: a C1 control, a
// direction control (it reorders what follows it on the line) or a line or paragraph separator.
// Its length in `length`; 0 for anything else.
char32_t escapedCodePoint(std::string_view text, size_t at, size_t& length) {
    const auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned first = byte(at), second = byte(at + 1), third = byte(at + 2);
    length = 0;
    if (first == 0xC2 && second >= 0x80 && second <= 0x9F) {
        length = 2;
        return second; // U+0080..U+009F
    }
    if (first == 0xD8 && second == 0x9C) {
        length = 2;
        return 0x061C; // Arabic letter mark
    }
    if (first != 0xE2 || (second != 0x80 && second != 0x81) || (third & 0xC0) != 0x80) return 0;
    const char32_t point = 0x2000 | ((second & 0x3F) << 6) | (third & 0x3F);
    const bool escaped = point == 0x200E || point == 0x200F || (point >= 0x2028 && point <= 0x202E) ||
                         (point >= 0x2066 && point <= 0x2069);
    if (escaped) length = 3;
    return escaped ? point : 0;
}

} // namespace

std::string logSafeText(std::string_view text) {
    static constexpr std::string_view kReturnSymbol = "\xE2\x8F\x8E"; // U+23CE
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        if (const char32_t point = escapedCodePoint(text, i, length); length > 0) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHex[(point >> shift) & 0xF];
            i += length - 1;
        } else if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += kReturnSymbol;
        } else if (c == '\n') {
            out += kReturnSymbol;
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string logSafeField(std::string_view text, size_t maxBytes) {
    std::string valid = validUtf8(text);
    if (valid.size() > maxBytes) {
        size_t cut = maxBytes;
        while (cut > 0 && (static_cast<unsigned char>(valid[cut]) & 0xC0) == 0x80)
            --cut;
        valid.resize(cut);
        valid += "\u2026(" + std::to_string(text.size()) + " bytes)";
    }
    return logSafeText(valid);
}

} // namespace lumivane
