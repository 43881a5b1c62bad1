#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane {

// The pipeline's counts for one statistics window (about 10 s) and the last encode times; it
// renders the window's summary line and judges whether this Mac keeps up with 5K at 60.
struct QELStreamStats {
    static constexpr size_t kRingLength = 1200;

    int64_t captured = 0;
    int64_t submitted = 0;
    int64_t encoded = 0;
    int64_t sent = 0;
    std::vector<double> encodeMilliseconds = std::vector<double>(kRingLength, 0.0);
    int64_t samples = 0;
    // Consecutive windows in which 5K 60 fell behind; survives the window reset.
    int64_t behindStreak = 0;

    // Counts one encoder output; a time that is absent, negative or not a number is not kept.
    void recordEncoded(std::optional<double> milliseconds);
    // The window's line; closes the window (counts and samples back to 0, ring and streak kept).
    std::string summary(std::string_view label, double elapsed);
    // True: falls behind (two windows in a row); false: keeps up; absent: no verdict this window.
    std::optional<bool> fiveK60Verdict(double elapsed);

    // Nearest-rank percentile of values sorted ascending; 0 for none.
    static double percentile(const std::vector<double>& sorted, double p);
};

} // namespace lumivane
