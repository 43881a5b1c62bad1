#include "model/QELBrightnessRules.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace lumivane::QELBrightnessRules {

namespace {

bool flag(const std::optional<std::string>& value) {
    if (!value) return false;
    std::string lowered = *value;
    for (char& c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered == "1" || lowered == "true" || lowered == "yes" || lowered == "on";
}

// Spaces and tabs only: a line break is part of the value and makes it invalid.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::optional<std::string> lookup(const std::map<std::string, std::string>& params, const char* name) {
    const auto found = params.find(name);
    if (found == params.end()) return std::nullopt;
    return found->second;
}

// The whole text as a C-locale double; from_chars is locale-independent.
std::optional<double> parseDouble(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars takes no leading '+', which the C conversion does.
    if (*begin == '+') {
        ++begin;
        if (begin == end || *begin == '-' || *begin == '+') return std::nullopt;
    }
    double value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // An overflow is an infinity in the C conversion: not finite, so absent either way;
        // an underflow is a number near zero.
        if (std::strtod(text.c_str(), nullptr) == 0) return 0.0;
        return std::nullopt;
    }
    if (ec != std::errc() || ptr != end) return std::nullopt;
    // "inf" and "nan" parse; they are not levels.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::int64_t> parseInteger(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (*begin == '+') {
        ++begin;
        if (begin == end || *begin == '-') return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value, 10);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

double clampedUnit(double value) {
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 1.0;
}

} // namespace

std::optional<Request> request(const std::map<std::string, std::string>& params) {
    if (params.empty()) return std::nullopt;
    if (const auto levelText = lookup(params, "level")) {
        const auto value = parseDouble(trimmed(*levelText));
        if (!value) return std::nullopt;
        double scaled = *value / kURLLevelDivisor;
        if (scaled <= 0) scaled = 0;
        if (scaled > 1) scaled = 1;
        return Request::makeLevel(scaled);
    }
    const auto stepText = lookup(params, "step");
    if (!stepText) return std::nullopt;
    std::string text = trimmed(*stepText);
    if (!text.empty() && text.front() == '+') text.erase(0, 1);
    const auto count = parseInteger(text);
    if (!count || *count == 0 || *count > kLargestStepCount || *count < -kLargestStepCount)
        return std::nullopt;
    return Request::makeStep(static_cast<int>(*count), flag(lookup(params, "fine")));
}

double step(double current, bool up, bool fine) {
    const double n = fine ? kFineSteps : kCoarseSteps;
    double s = 0;
    if (!std::isfinite(current) || current > 1)
        s = n;
    else if (current <= 0)
        s = 0;
    else
        s = current * n;
    const double t = up ? std::floor(s + kGridTolerance) + 1 : std::ceil(s - kGridTolerance) - 1;
    const double r = t / n;
    return clampedUnit(r);
}

double level(const Request& request, double current) {
    if (request.kind == Request::Kind::level) return clampedUnit(request.level);
    double result = clampedUnit(current);
    const bool up = request.steps > 0;
    const int count = std::abs(request.steps);
    for (int i = 0; i < count; ++i)
        result = step(result, up, request.fine);
    return result;
}

std::vector<double> segments(double level) {
    double f = 0;
    if (!std::isfinite(level) || level > 1)
        f = kHUDSegments;
    else if (level > 0)
        f = level * kHUDSegments;
    std::vector<double> fractions(kHUDSegments);
    for (int i = 0; i < kHUDSegments; ++i)
        fractions[i] = std::min(1.0, std::max(0.0, f - i));
    return fractions;
}

std::optional<std::uint32_t> target(const std::vector<Display>& underPointer,
                                    const std::set<std::uint32_t>& ownDisplays) {
    for (const auto& display : underPointer)
        if (display.vendorID == kOwnVendorID && !display.inMirrorSet && ownDisplays.contains(display.id))
            return display.id;
    return std::nullopt;
}

std::optional<AuxKey> auxKey(std::int64_t subtype, std::int64_t data1) {
    if (subtype != kAuxKeySubtype) return std::nullopt;
    const auto code = (data1 >> 16) & 0xFFFF;
    Key key;
    if (code == 2)
        key = Key::up;
    else if (code == 3)
        key = Key::down;
    else
        return std::nullopt;
    const auto state = (data1 >> 8) & 0xFF;
    if (state == 0x0A) return AuxKey{key, true, (data1 & 1) != 0};
    if (state == 0x0B) return AuxKey{key, false, false};
    return std::nullopt;
}

} // namespace lumivane::QELBrightnessRules
