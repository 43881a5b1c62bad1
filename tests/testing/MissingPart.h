#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace lumivane::testkit {

// Whether every case must run: CI's machine runs as root with every package scripts/setup installs,
// and .ci/run says so with LUMIVANE_CI=1, so nothing a case needs may be missing there.
inline bool mustRunEveryCase() {
    const char* ci = std::getenv("LUMIVANE_CI");
    return ci && std::strcmp(ci, "1") == 0;
}

inline ::testing::TestPartResult::Type missingPartResult() {
    return mustRunEveryCase() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}

inline const char* missingPartSummary() {
    return mustRunEveryCase() ? "CI's machine must have what this case needs (LUMIVANE_CI=1)" : "";
}

} // namespace lumivane::testkit

// Skips the case for want of something this machine lacks (root, a daemon, an X server, a private
// network); where every case must run, fails it instead. The reason follows as a stream:
//     if (!sandbox.start(reason)) SKIP_MISSING_PART() << "no Avahi daemon here: " << reason;
#define SKIP_MISSING_PART()                                                                                  \
    return ::testing::internal::AssertHelper(::lumivane::testkit::missingPartResult(), __FILE__, __LINE__,   \
                                             ::lumivane::testkit::missingPartSummary()) =                    \
               ::testing::Message()
