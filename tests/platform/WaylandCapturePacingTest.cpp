// A picture of the compositor's stream is converted when the one who takes the pictures wants it
// (the read gate), not as soon as it comes: it waits, the newest one, and goes once the gate opens.
#include "WaylandFixture.h"

#include "platform/CaptureReadGate.h"
#include "platform/Clock.h"
#include "testing/EventLoop.h"

namespace lumivane::waylandtest {
namespace {

TEST_F(WaylandTest, APictureWaitsForTheReadGateAndGoesOnceItOpens) {
    MutterScreenCastSession session(bus());
    const auto node = startVirtual(session);
    ASSERT_TRUE(node);
    ScreenCaptureConfiguration configuration;
    configuration.width = 640;
    configuration.height = 480;
    configuration.minimumFrameInterval = std::chrono::milliseconds(16);
    configuration.readGate = std::make_shared<CaptureReadGate>();
    configuration.readGate->wantedAt(Clock::system().uptime() + std::chrono::hours(1));
    FrameLog log;
    PipeWireScreenCaptureStream stream(*node, true, configuration, log.output());
    std::string error;
    ASSERT_TRUE(stream.start(error)) << error;
    ASSERT_TRUE(testkit::spinUntil([&] { return stream.sourceSize() == std::pair(640, 480); }))
        << log.error();

    // The drawn pointer changes the pictures; none is handed on before it is wanted.
    MutterInputInjector input(session.bus(), session.remoteDesktopPath(), session.streamPath());
    for (int step = 1; step <= 40; ++step) {
        input.moveTo(step * 15, step * 11);
        testkit::spinFor(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(log.frames(), 0);

    // Wanted now: the picture that waited goes, with no new drawing.
    configuration.readGate->wantedAt(std::chrono::nanoseconds(0));
    configuration.readGate->open();
    EXPECT_TRUE(testkit::spinUntil([&] { return log.framesOfSize(640, 480) >= 1; })) << log.error();
    stream.stop();
}

} // namespace
} // namespace lumivane::waylandtest
