// Endings of the compositor's sessions that nobody asked for: a killed owner, a compositor gone.
#include "WaylandFixture.h"

#include "testing/BuildPaths.h"
#include "testing/EventLoop.h"
#include "testing/SignalProcess.h"

#include <QProcess>

#include <csignal>

namespace lumivane::waylandtest {
namespace {

TEST_F(WaylandTest, AKilledOwnerOfTheSessionsLeavesNoMonitor) {
    QProcess owner;
    owner.start(QString::fromStdString(testkit::builtProgram("wayland_session_probe")), {});
    ASSERT_TRUE(owner.waitForStarted());
    ASSERT_TRUE(testkit::spinUntil([&] {
        return owner.canReadLine() || owner.state() == QProcess::NotRunning;
    })) << "the owner announced no stream";
    bool numeric = false;
    const auto node = owner.readLine().trimmed().toUInt(&numeric);
    ASSERT_TRUE(numeric) << owner.readAllStandardError().toStdString();

    FrameLog log;
    auto stream = capture(node, true, 1024, 768, log);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(testkit::spinUntil([&] { return log.frames() >= 1; })) << log.error();
    ASSERT_TRUE(monitorsBecome(hasMonitorOfSize(1024, 768)));

    ASSERT_TRUE(testkit::signalProcess(static_cast<pid_t>(owner.processId()), SIGKILL));
    owner.waitForFinished();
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
