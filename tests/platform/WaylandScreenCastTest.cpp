// The virtual monitor and mirroring of GNOME's compositor, read over PipeWire.
#include "WaylandFixture.h"

#include "testing/EventLoop.h"

namespace lumivane::waylandtest {
namespace {

constexpr int64_t kEnoughFrames = 5;

TEST_F(WaylandTest, VirtualMonitorIsMadeWhileReadAndRemovedWithTheSessions) {
    ASSERT_TRUE(onlyMainMonitor(monitors()));
    MutterScreenCastSession session(bus());
    FrameLog log;
    auto stream = captureVirtual(session, 1024, 768, log);
    ASSERT_TRUE(stream);

    // The compositor lists the monitor once its stream is read.
    EXPECT_TRUE(framesArrive(session, log, 1024, 768, kEnoughFrames)) << log.error();
    EXPECT_TRUE(monitorsBecome(hasMonitorOfSize(1024, 768)));
    EXPECT_EQ(monitors().size(), 2u);

    stream->stop();
    session.stop();
    EXPECT_TRUE(monitorsBecome(onlyMainMonitor));
    EXPECT_EQ(log.error(), "");
}

TEST_F(WaylandTest, TheMonitorFollowsANewFormat) {
    MutterScreenCastSession session(bus());
    FrameLog log;
    auto stream = captureVirtual(session, 1024, 768, log);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(framesArrive(session, log, 1024, 768, 1)) << log.error();

    std::string error;
    ASSERT_TRUE(stream->renegotiate(800, 600, std::chrono::milliseconds(33), error)) << error;
    EXPECT_TRUE(framesArrive(session, log, 800, 600, kEnoughFrames)) << log.error();
    EXPECT_TRUE(monitorsBecome(hasMonitorOfSize(800, 600)));
    EXPECT_FALSE(hasMonitorOfSize(1024, 768)(monitors()));
}

TEST_F(WaylandTest, MirrorReadsTheMainMonitorScaledIntoTheStream) {
    MutterScreenCastSession session(bus());
    ASSERT_TRUE(startMirror(session));
    FrameLog log;
    auto stream = capture(*session.node(), false, 640, 400, log);
    ASSERT_TRUE(stream);

    EXPECT_TRUE(framesArrive(session, log, 640, 400, kEnoughFrames)) << log.error();
    EXPECT_EQ(stream->sourceSize(), std::pair(kMainWidth, kMainHeight));
    // Mirroring makes no monitor.
    EXPECT_TRUE(onlyMainMonitor(monitors()));
}

TEST_F(WaylandTest, ThePointerMovedThroughTheSessionComesBackAsCursorMetadata) {
    MutterScreenCastSession session(bus());
    FrameLog log;
    std::mutex mutex;
    std::vector<PipeWireCursor> seen;
    auto stream = captureVirtual(session, 1024, 768, log, MutterCursorMode::metadata,
                                 [&](const PipeWireCursor& cursor) {
                                     std::lock_guard lock(mutex);
                                     seen.push_back(cursor);
                                 });
    ASSERT_TRUE(stream);
    // With the pointer left out of the pictures an idle monitor may send none: the agreed format
    // tells that the stream runs.
    ASSERT_TRUE(testkit::spinUntil([&] { return stream->sourceSize() == std::pair(1024, 768); }))
        << log.error();

    MutterInputInjector input(session.bus(), session.remoteDesktopPath(), session.streamPath());
    // The drawn pointer's corner lies near the point, by at most its hot spot.
    const auto near = [&](int x, int y) {
        std::lock_guard lock(mutex);
        return std::any_of(seen.begin(), seen.end(), [&](const PipeWireCursor& c) {
            return c.visible && std::abs(c.x - x) <= 64 && std::abs(c.y - y) <= 64;
        });
    };
    EXPECT_TRUE(testkit::spinUntil([&] {
        input.moveTo(300, 200);
        testkit::spinFor(std::chrono::milliseconds(20));
        return near(300, 200);
    }));
    EXPECT_TRUE(testkit::spinUntil([&] {
        input.moveTo(900, 700);
        testkit::spinFor(std::chrono::milliseconds(20));
        return near(900, 700);
    }));
}

TEST_F(WaylandTest, AMonitorThatDoesNotExistIsRefusedWithTheReason) {
    MutterScreenCastSession session(bus());
    QString reason;
    QObject::connect(&session, &MutterScreenCastSession::ended, [&](const QString& why) { reason = why; });
    QString error;
    // Asked for without waiting: the compositor's refusal comes as the cast's end.
    ASSERT_TRUE(session.startMirror(QStringLiteral("NO-SUCH-1"), MutterCursorMode::embedded, error))
        << error.toStdString();
    ASSERT_TRUE(testkit::spinUntil([&] { return !reason.isEmpty(); }));
    EXPECT_TRUE(reason.startsWith(QStringLiteral("the compositor refused the monitor's recording")))
        << reason.toStdString();
    EXPECT_FALSE(session.running());
    EXPECT_FALSE(session.started());
}

} // namespace
} // namespace lumivane::waylandtest
