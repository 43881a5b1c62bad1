// A still screen on GNOME: the compositor sends nothing while nothing changes. The stream says the
// screen is idle once a second while its cast streams and PipeWire answers, so the session's capture
// watchdog (8 s without progress) keeps a still screen; a PipeWire that stops answering makes the
// stream say nothing, and the watchdog restarts that cast.
#include "WaylandFixture.h"

#include "testing/EventLoop.h"
#include "testing/SignalProcess.h"

#include <csignal>

namespace lumivane::waylandtest {
namespace {

using namespace std::chrono_literals;

// Stops a process until the end of the scope.
class Halted {
public:
    explicit Halted(pid_t pid) : pid_(pid) { testkit::signalProcess(pid_, SIGSTOP); }
    ~Halted() { resume(); }
    void resume() {
        testkit::signalProcess(pid_, SIGCONT);
        pid_ = -1;
    }

private:
    pid_t pid_;
};

TEST_F(WaylandTest, AStillScreenIsIdleAndASilentPipeWireIsNot) {
    MutterScreenCastSession session(bus());
    FrameLog log;
    auto stream = captureVirtual(session, 640, 480, log);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(framesArrive(session, log, 640, 480, 1)) << log.error();

    // Still for longer than the watchdog waits: an idle status each second.
    const int64_t atRest = log.idles();
    EXPECT_TRUE(testkit::spinUntil([&] { return log.idles() >= atRest + 10; }, 30s));

    Halted pipeWire(mutter_.pipeWire());
    testkit::spinFor(1500ms); // a look whose sync was answered just before may still report
    const int64_t halted = log.idles();
    testkit::spinFor(3s);
    EXPECT_EQ(log.idles(), halted) << "a PipeWire that does not answer is not a still screen";

    pipeWire.resume();
    EXPECT_TRUE(testkit::spinUntil([&] { return log.idles() > halted; }, 10s));
    EXPECT_EQ(log.error(), "");
    stream->stop();
}

} // namespace
} // namespace lumivane::waylandtest
