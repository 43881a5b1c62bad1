// The process-wide encoder probe at the end of a process: runs still queued when it exits end
// with the probe, while the encoder service they measure with still exists.
#include "platform/RealtimeEncoderProbe.h"
#include "testing/SelfHelper.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace lumivane;

namespace {

constexpr const char* kHelperVariable = "LUMIVANE_PROBE_EXIT_HELPER";

} // namespace

TEST(EncoderProbeAtExit, HelperExitsWithRunsQueued) {
    if (!std::getenv(kHelperVariable)) GTEST_SKIP() << "runs only as the helper of the probe's exit test";
    auto& probe = RealtimeEncoderProbe::shared();
    // Whatever is made from here on is destroyed before the probe at exit, and this pause comes
    // between the two: the probe's worker goes on from run to run meanwhile, as it would while a
    // program's other parts come down.
    std::atexit([] { std::this_thread::sleep_for(std::chrono::seconds(2)); });
    for (int height : {144, 180, 240, 288, 360, 480, 540, 600, 720, 900, 1080})
        probe.figures(VideoCodec::h264, height * 16 / 9 / 2 * 2, height);
    ASSERT_TRUE(testkit::tellParent("ready"));
    std::exit(0);
}

TEST(EncoderProbeAtExit, AProcessEndingWithRunsQueuedEndsCleanly) {
    const pid_t helper =
        testkit::startSelfHelper("EncoderProbeAtExit.HelperExitsWithRunsQueued", {{kHelperVariable, "1"}});
    ASSERT_GT(helper, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(helper, &status, 0), helper);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the helper ended with status " << status << " (a sanitizer's report is above)";
}
