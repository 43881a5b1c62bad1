#include "session/QELStreamStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lumivane {

namespace {

std::string perSecond(int64_t count, double elapsed) {
    char text[48];
    std::snprintf(text, sizeof text, "%.1f/s", double(count) / elapsed);
    return text;
}

} // namespace

void QELStreamStats::recordEncoded(std::optional<double> milliseconds) {
    ++encoded;
    if (!milliseconds || std::isnan(*milliseconds) || *milliseconds < 0 || encodeMilliseconds.empty()) return;
    encodeMilliseconds[size_t(samples % int64_t(encodeMilliseconds.size()))] = *milliseconds;
    ++samples;
}

double QELStreamStats::percentile(const std::vector<double>& sorted, double p) {
    const size_t n = sorted.size();
    if (n == 0) return 0;
    const double k = std::ceil(p * double(n));
    const size_t rank = k < 2 ? 1 : std::min(n, size_t(k));
    return sorted[rank - 1];
}

std::string QELStreamStats::summary(std::string_view label, double elapsed) {
    const double e = std::max(elapsed, 0.001);
    const size_t count = std::min(size_t(std::max<int64_t>(samples, 0)), encodeMilliseconds.size());
    std::vector<double> window(encodeMilliseconds.begin(), encodeMilliseconds.begin() + ptrdiff_t(count));
    std::sort(window.begin(), window.end());
    std::string encode = "encode n/a";
    if (!window.empty()) {
        char text[80];
        std::snprintf(text, sizeof text, "encode p50 %.1f ms p95 %.1f ms", percentile(window, 0.5),
                      percentile(window, 0.95));
        encode = text;
    }
    std::string line = "stream " + std::to_string(int64_t(std::llround(e))) + " s (" + std::string(label) +
                       "): captured " + perSecond(captured, e) + " submitted " + perSecond(submitted, e) +
                       " encoded " + perSecond(encoded, e) + " sent " + perSecond(sent, e) + " " + encode;
    captured = submitted = encoded = sent = samples = 0;
    return line;
}

std::optional<bool> QELStreamStats::fiveK60Verdict(double elapsed) {
    const double e = std::max(elapsed, 0.001);
    const double c = double(captured) / e;
    const double s = double(sent) / e;
    if (std::isnan(c) || c < 45) return std::nullopt;
    if (s >= 57) {
        behindStreak = 0;
        return false;
    }
    if (s >= 55) return std::nullopt;
    if (c - s < 3) return std::nullopt;
    ++behindStreak;
    if (behindStreak >= 2) return true;
    return std::nullopt;
}

} // namespace lumivane
