#include "shell/QELStallTracker.h"

#include <cstdio>

namespace lumivane {

std::optional<QELStallTracker::Report> QELStallTracker::check(double now, std::optional<double> pendingSince,
                                                              const QELStallTimings& timings) {
    if (!pendingSince) return std::nullopt;
    const double elapsed = now - *pendingSince;
    if (elapsed <= timings.stallAfterSeconds) return std::nullopt;
    std::optional<Report> report;
    if (!reportedAt)
        report = Report{Kind::stalled, elapsed};
    else if (now - *reportedAt >= timings.reportAgainSeconds)
        report = Report{Kind::stalledAgain, elapsed};
    if (report) reportedAt = now;
    return report;
}

std::string QELStallTracker::line(const Report& report, Subject subject) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", report.seconds);
    const bool ended = report.kind == Kind::ended;
    if (subject == Subject::mainQueue)
        return ended ? std::string("[qel] main thread running again after ") + seconds + " s"
                     : std::string("[qel] main thread stalled ") + seconds + " s";
    return ended ? std::string("[qel] main run loop back in its default mode after ") + seconds + " s"
                 : std::string("[qel] main run loop out of its default mode ") + seconds +
                       " s (menu, modal or resize)";
}

} // namespace lumivane
