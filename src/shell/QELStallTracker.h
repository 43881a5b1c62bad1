#pragma once
#include <optional>
#include <string>

namespace lumivane {

// When a probe of the main thread counts as stalled, and how often a stall is reported again.
struct QELStallTimings {
    double tickSeconds = 0.5;
    double stallAfterSeconds = 2.0;
    double reportAgainSeconds = 10.0;
};

// The stall reports of one pending probe. All times are uptime seconds.
struct QELStallTracker {
    enum class Kind { stalled, stalledAgain, ended };
    struct Report {
        Kind kind;
        double seconds;
        bool operator==(const Report&) const = default;
    };
    enum class Subject { mainQueue, defaultMode };

    // When the last report of the pending probe was written; absent while no stall is open.
    std::optional<double> reportedAt;

    // A report when the probe pending since `pendingSince` has waited past the stall threshold:
    // the first one, then one each time the report interval has passed since the last.
    std::optional<Report> check(double now, std::optional<double> pendingSince,
                                const QELStallTimings& timings = {});
    static std::string line(const Report& report, Subject subject);

    bool operator==(const QELStallTracker&) const = default;
};

} // namespace lumivane
