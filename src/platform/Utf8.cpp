#include "platform/Utf8.h"

#include <cstdint>

namespace lumivane {

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// The length of the valid sequence at `at`, or 0 with `invalid` set to the length of the maximal
// subpart to replace (at least 1).
size_t sequenceAt(std::string_view s, size_t at, size_t& invalid) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    const uint8_t lead = byte(at);
    if (lead < 0x80) return 1;
    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;  // overlong
        if (lead == 0xED) high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;  // overlong
        if (lead == 0xF4) high = 0x8F; // past U+10FFFF
    } else {
        invalid = 1;
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        const size_t at_i = at + i;
        const uint8_t lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
        if (at_i >= s.size() || byte(at_i) < lo || byte(at_i) > hi) {
            invalid = i;
            return 0;
        }
    }
    return length;
}
} // namespace

bool isValidUtf8(std::string_view bytes) {
    size_t invalid = 0;
    for (size_t at = 0; at < bytes.size();) {
        const size_t n = sequenceAt(bytes, at, invalid);
        if (n == 0) return false;
        at += n;
    }
    return true;
}

std::string validUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    for (size_t at = 0; at < bytes.size();) {
        size_t invalid = 0;
        const size_t n = sequenceAt(bytes, at, invalid);
        if (n > 0) {
            out.append(bytes.substr(at, n));
            at += n;
        } else {
            out.append(kReplacement);
            at += invalid;
        }
    }
    return out;
}

} // namespace lumivane
