#include "session/KGVideoQueueBudget.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace lumivane::KGVideoQueueBudget {

namespace {

int64_t fromEnvironment(const char* name, int64_t fallback) {
    const char* value = std::getenv(name);
    if (!value) return fallback;
    return parseWholeInteger(value).value_or(fallback);
}

} // namespace

bool canEncode(int64_t pending, int64_t inFlight, int64_t packetLimit, int64_t encodeLimit) {
    const int64_t p = std::clamp<int64_t>(packetLimit, 1, 64);
    const int64_t e = std::clamp<int64_t>(encodeLimit, 1, 64);
    return pending >= 0 && pending < p && inFlight >= 0 && inFlight < e && pending + inFlight < p;
}

int64_t maxPendingVideoPackets() {
    return fromEnvironment("MPVP", 3);
}

int64_t maxInFlightEncodeFrames() {
    return fromEnvironment("MIFEF", 5);
}

std::optional<int64_t> parseWholeInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (negative) {
        if (magnitude > uint64_t(INT64_MAX) + 1) return std::nullopt;
        return magnitude == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(magnitude);
    }
    if (magnitude > uint64_t(INT64_MAX)) return std::nullopt;
    return int64_t(magnitude);
}

} // namespace lumivane::KGVideoQueueBudget
