// Endings of the compositor's sessions that nobody asked for: a killed owner, a compositor gone.
#include "WaylandFixture.h"

#include "testing/BuildPaths.h"
#include "testing/EventLoop.h"
#include "testing/SignalProcess.h"
#include "testing/TiedProcess.h"

#include <csignal>

namespace lumivane::waylandtest {
namespace {

TEST_F(WaylandTest, AKilledOwnerOfTheSessionsLeavesNoMonitor) {
    testkit::TiedProcess owner;
    ASSERT_TRUE(owner.start({testkit::builtProgram("wayland_session_probe")}, {.readOutput = true}))
        << owner.failure();
    std::optional<std::string> announced;
    ASSERT_TRUE(testkit::spinUntil([&] {
        announced = owner.readLine(std::chrono::milliseconds(0));
        return announced || !owner.running();
    }));
    if (!announced) announced = owner.readLine(std::chrono::milliseconds(0)); // written as it ended
    ASSERT_TRUE(announced) << "the owner announced no stream (its errors are above)";
    bool numeric = false;
    const auto node = QString::fromStdString(*announced).trimmed().toUInt(&numeric);
    ASSERT_TRUE(numeric) << *announced;

    FrameLog log;
    auto stream = capture(node, true, 1024, 768, log);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(testkit::spinUntil([&] { return log.frames() >= 1; })) << log.error();
    ASSERT_TRUE(monitorsBecome(hasMonitorOfSize(1024, 768)));

    owner.kill();
    EXPECT_TRUE(monitorsBecome(onlyMainMonitor));
    // The reader learns that its stream went away.
    EXPECT_TRUE(testkit::spinUntil([&] { return !log.error().empty(); }));
}

TEST_F(WaylandTest, ACompositorThatEndsIsReportedWithTheReason) {
    MutterScreenCastSession session(bus());
    QString reason;
    QObject::connect(&session, &MutterScreenCastSession::ended, [&](const QString& why) { reason = why; });
    ASSERT_TRUE(startVirtual(session));

    testkit::signalProcess(mutter_.compositor(), SIGKILL);
    EXPECT_TRUE(testkit::spinUntil([&] { return !reason.isEmpty(); }));
    EXPECT_FALSE(session.running());
}

} // namespace
} // namespace lumivane::waylandtest
