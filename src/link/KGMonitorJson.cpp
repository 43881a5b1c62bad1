#include "link/KGMonitorJson.h"

#include "platform/BoundedJson.h"

#include <cmath>
#include <limits>

namespace lumivane {

namespace {

// A JSON number as an integer in [lo, hi]: integers as they are, doubles only when they hold a
// whole value in range (so 60.0 reads as 60 but 1.5 and 1e300 are refused).
template <typename T> std::optional<T> integerIn(const nlohmann::json& value) {
    constexpr auto lo = std::numeric_limits<T>::min();
    constexpr auto hi = std::numeric_limits<T>::max();
    if (value.is_number_unsigned()) {
        const auto v = value.get<uint64_t>();
        if (v > static_cast<uint64_t>(hi)) return std::nullopt;
        return static_cast<T>(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<int64_t>();
        if constexpr (std::is_signed_v<T>) {
            if (v < static_cast<int64_t>(lo)) return std::nullopt;
        } else {
            if (v < 0) return std::nullopt;
        }
        if (v > 0 && static_cast<uint64_t>(v) > static_cast<uint64_t>(hi)) return std::nullopt;
        return static_cast<T>(v);
    }
    if (value.is_number_float()) {
        // Only whole values a double holds exactly: an integer literal too long for 64 bits is
        // parsed as a rounded double and must not come back as a different integer.
        constexpr double kExact = 9007199254740992.0; // 2^53
        const double d = value.get<double>();
        if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > kExact) return std::nullopt;
        if (d < static_cast<double>(lo) || d > static_cast<double>(hi)) return std::nullopt;
        return static_cast<T>(d);
    }
    return std::nullopt;
}

} // namespace

template <> std::optional<std::string> KGMonitorJsonReader::convert<std::string>(nlohmann::json& value) {
    if (!value.is_string()) return std::nullopt;
    return std::move(value.get_ref<std::string&>());
}

template <> std::optional<bool> KGMonitorJsonReader::convert<bool>(nlohmann::json& value) {
    if (!value.is_boolean()) return std::nullopt;
    return value.get<bool>();
}

template <> std::optional<double> KGMonitorJsonReader::convert<double>(nlohmann::json& value) {
    if (!value.is_number()) return std::nullopt;
    const double d = value.get<double>();
    // A literal too large for a double (1e400) parses as infinity; no record field means that.
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

template <> std::optional<int64_t> KGMonitorJsonReader::convert<int64_t>(nlohmann::json& value) {
    return integerIn<int64_t>(value);
}

template <> std::optional<uint64_t> KGMonitorJsonReader::convert<uint64_t>(nlohmann::json& value) {
    return integerIn<uint64_t>(value);
}

template <> std::optional<uint32_t> KGMonitorJsonReader::convert<uint32_t>(nlohmann::json& value) {
    return integerIn<uint32_t>(value);
}

template <> std::optional<uint16_t> KGMonitorJsonReader::convert<uint16_t>(nlohmann::json& value) {
    return integerIn<uint16_t>(value);
}

std::optional<std::string> KGMonitorJsonWriter::text() const {
    if (!ok_) return std::nullopt;
    try {
        return object_.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

nlohmann::json parseMonitorPayload(std::span<const uint8_t> payload) {
    return parseBoundedJson(payload);
}

} // namespace lumivane
