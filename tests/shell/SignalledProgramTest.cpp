// The built program ended by a signal (a logout, a stop of the user's service, a closed terminal,
// Ctrl+C or Ctrl+\ in it) while it streams to the test receiver with the sound only there: it ends
// as its Quit does, so the receiver is told, and this computer's speakers, which it muted
// meanwhile, are on again once it has ended; with its main thread stuck, the restores alone end
// it. The sound server is one of the test's own; its default output has a hardware mute (a
// virtual sink over a silent one), as the program mutes only such an output. A capture stream
// whose stop is stuck costs a quit, by signal or by Ctrl+Q, one bound, on either capture path.
#include "ProgramTestKit.h"

#include "SenderLinkDemo.h"
#include "TestReceiver.h"
#include "link/QELPairingStore.h"
#include "platform/linux/PulseOutputMuteControl.h"
#include "secure/qel_secure.h"
#include "session/KGDisplaySenderSession.h"
#include "testing/MissingPart.h"
#include "testing/PrivateNetwork.h"
#include "testing/PrivateSoundServer.h"
#include "testing/ScopedEnvironment.h"
#include "testing/XvfbServer.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace lumivane;
using namespace lumivane::testkit;
using namespace std::chrono_literals;

namespace {

constexpr const char* kCode = "123456";
constexpr const char* kSpeakers = "desk-speakers";
// What the program logs when its capture's first-frame watchdog acts, and how many starts a case
// that needs a stream makes for one the watchdog left alone.
constexpr const char* kNoFirstFrame = "capture: first-frame timeout";
constexpr int kStarts = 3;

std::optional<OutputMuteControl::Output> ask(OutputMuteControl& control, const std::string& name) {
    std::optional<std::optional<OutputMuteControl::Output>> answer;
    control.output(name, [&](auto output) { answer = output; });
    spinUntil([&] { return answer.has_value(); });
    return answer ? *answer : std::nullopt;
}

// Pairs with the receiver as a person would, typing its code; the program then resumes with the
// keys this leaves in the keychain the two share.
bool pair(testreceiver::TestReceiver& receiver) {
    demo::SenderLinkDemo::Options options;
    options.port = receiver.port();
    options.streamSeconds = 0.5;
    options.typeCode = []() -> std::optional<std::string> { return std::string(kCode); };
    std::optional<demo::SenderLinkDemo::Result> result;
    demo::SenderLinkDemo road(options, std::make_shared<QELPairingStore>("com.vellacor.lumivane.pairing"));
    road.run([&](const demo::SenderLinkDemo::Result& r) { result = r; });
    spinUntil([&] { return result.has_value(); }, 30s);
    return result && result->error.empty();
}

// The thread of `pid` with that name; 0 when there is none.
pid_t threadNamed(pid_t pid, const std::string& name) {
    const auto tasks = std::filesystem::path("/proc") / std::to_string(pid) / "task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) return std::stoi(task.path().filename().string());
    }
    return 0;
}

// Whether a stopped thread waits for work (in ppoll, holding no lock another thread needs): the
// number of the system call it is in comes first in /proc's line.
bool waitsInPoll(pid_t tid) {
    std::ifstream in("/proc/" + std::to_string(tid) + "/syscall");
    long call = -1;
    in >> call;
    return call == SYS_ppoll;
}

// The receiver on the product's port, pairing with the program's code; it counts but need not decode.
testreceiver::TestReceiverOptions receiverOptions() {
    testreceiver::TestReceiverOptions options;
    options.port = KGDisplaySenderSession::kReceiverPort;
    options.fixedCode = kCode;
    options.decodeVideo = false;
    return options;
}

// The X capture's grab thread held where it waits for work, as a read that never returns would
// hold it, until the program has ended or a minute has passed: longer than the quit's allowance.
class HeldGrab {
public:
    explicit HeldGrab(pid_t program) {
        const pid_t grab = threadNamed(program, "Lumivane grab");
        if (grab == 0) {
            error_ = "no thread named Lumivane grab";
            return;
        }
        held_.emplace(grab, waitsInPoll);
        if (!held_->stopped()) error_ = held_->error();
    }
    const std::string& error() const { return error_; }
    // Lets the thread go once the program has ended (and takes its end) or the minute is up.
    void look() {
        if (held_ && (held_->ended() || std::chrono::steady_clock::now() - since_ >= 60s)) held_.reset();
    }

private:
    std::optional<StoppedThread> held_;
    std::string error_;
    const std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
};

} // namespace

TEST(SignalledProgram, ItsEndBySignalTellsTheReceiverAndGivesThisComputersSpeakersBack) {
    if (!hasPrivateNetwork())
        SKIP_MISSING_PART() << "no network namespace of its own for the receiver's port";
    PrivateSoundServer sound;
    std::string reason;
    if (!sound.start(reason)) SKIP_MISSING_PART() << reason;
    ASSERT_TRUE(sound.pactl(
        {"load-module", "module-virtual-sink", QString("sink_name=") + kSpeakers, "master=speakers"}));
    ASSERT_TRUE(sound.pactl({"set-default-sink", kSpeakers}));
    auto control = std::make_shared<PulseOutputMuteControl>();
    const auto before = ask(*control, kSpeakers);
    ASSERT_TRUE(before && before->hardwareMute && !before->muted);

    ASSERT_EQ(qel_sec_global_init(), 0);
    testreceiver::TestReceiver receiver(receiverOptions());
    ASSERT_TRUE(receiver.start(&reason)) << reason;
    ASSERT_TRUE(pair(receiver));

    XvfbServer server;
    ASSERT_TRUE(server.start());
    StandInTray tray(server.display());
    const NoCoreFiles noCoreFiles;
    for (const auto& ending : signalEndings()) {
        SCOPED_TRACE(std::string(::strsignal(ending.signal)) +
                     (ending.mainThreadStuck ? ", main thread stuck" : ""));
        RunningProgram program({"lumivane://connect?receiver=127.0.0.1&transport=network&localip=127.0.0.1"},
                               server.display());
        ASSERT_TRUE(program.isTheInstance());
        ASSERT_TRUE(spinUntil(
            [&] {
                const auto speakers = ask(*control, kSpeakers);
                return speakers && speakers->muted;
            },
            90s))
            << "the program did not mute this computer's speakers while it streamed; its log:\n"
            << programLog();
        const uint64_t teardowns = receiver.summary().teardowns;
        std::optional<StoppedThread> stuck;
        if (ending.mainThreadStuck) {
            stuck.emplace(program.pid());
            ASSERT_TRUE(stuck->stopped()) << stuck->error();
        }
        ASSERT_TRUE(signalProcess(program.pid(), ending.signal));
        // The quit's bound (its own waits added up, 12 s) and the restores after it, with room for a
        // sanitized build.
        ASSERT_TRUE(program.process.waitForFinished(60000)) << "still running; its log:\n" << programLog();
        EXPECT_EQ(program.process.exitStatus(), QProcess::CrashExit) << "ended by the signal";
        const auto after = ask(*control, kSpeakers);
        ASSERT_TRUE(after);
        EXPECT_FALSE(after->muted) << "this computer's speakers are still muted";
        if (ending.mainThreadStuck) continue;
        EXPECT_TRUE(receiver.waitFor([&](const auto& seen) { return seen.teardowns > teardowns; }, 10s))
            << "the receiver was not told; the program's log:\n"
            << programLog();
        EXPECT_EQ(receiver.summary().teardownReceived.value_or(""), KGDisplaySenderSession::kReasonUserStop);
    }
    receiver.stop();
}

// A capture stream whose stop never returns, as a grab stuck in the X server holds it, on either
// capture path: the screen-capture stream (the default, with this computer's own screen beside the
// receiver's display) and the direct stream (asked for). A quit by signal or by Ctrl+Q in the main
// window asks the stream to stop and goes on: the receiver is told, the virtual display's end
// waits for the stream one bound and gives it up once, not again as the application and its static
// objects end, and the program ends by its own road within its allowance (the quit's own waits
// added up, 12 s): neither cut by the watcher running the restores itself nor frozen until the
// grab is let go.
TEST(SignalledProgram, AStuckCaptureStreamCostsTheQuitOneBound) {
    if (!hasPrivateNetwork())
        SKIP_MISSING_PART() << "no network namespace of its own for the receiver's port";
    ASSERT_EQ(qel_sec_global_init(), 0);
    testreceiver::TestReceiver receiver(receiverOptions());
    std::string reason;
    ASSERT_TRUE(receiver.start(&reason)) << reason;
    ASSERT_TRUE(pair(receiver));

    // No tray: the main window shows at start, where Ctrl+Q is typed.
    XvfbServer server;
    ASSERT_TRUE(server.start());
    struct Ending {
        const char* name;
        bool directStream;
        bool byKeys;
    };
    const Ending endings[] = {
        {"screen-capture stream, SIGTERM", false, false},
        {"screen-capture stream, Ctrl+Q", false, true},
        {"direct stream, SIGTERM", true, false},
        {"direct stream, Ctrl+Q", true, true},
    };
    const std::vector<std::string> link{
        "lumivane://connect?receiver=127.0.0.1&transport=network&localip=127.0.0.1&mode=extended"};
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        // The link is a one-shot: a first frame later than the capture's first-frame watchdog allows
        // (an encoder's start at 1440p on a busy machine) ends the session for good, or on the direct
        // path moves the capture to the screen-capture stream, which is not the path asked for. A
        // start the watchdog acted on is ended by its quit and made again.
        std::optional<RunningProgram> program;
        size_t logBefore = 0;
        bool streams = false;
        for (int start = 0; start < kStarts && !streams; ++start) {
            if (program) {
                std::fprintf(stderr,
                             "the first-frame watchdog acted on start %d of %s; starting the program again\n",
                             start, ending.name);
                ASSERT_TRUE(signalProcess(program->pid(), SIGTERM));
                ASSERT_TRUE(program->process.waitForFinished(60000))
                    << "a start that did not stream is still running; its log:\n"
                    << programLog(logBefore);
            }
            logBefore = programLog().size();
            const uint64_t framesBefore = receiver.summary().frames;
            std::optional<ScopedEnvironment> directStream;
            if (ending.directStream) directStream.emplace("QEL_DIRECT_CAPTURE", "1");
            program.emplace(link, server.display());
            directStream.reset();
            ASSERT_TRUE(program->isTheInstance());
            const auto watchdogActed = [&] {
                return programLog(logBefore).find(kNoFirstFrame) != std::string::npos;
            };
            ASSERT_TRUE(
                runUntil([&] { return receiver.summary().frames > framesBefore || watchdogActed(); }, 90s))
                << "the program did not stream; its log:\n"
                << programLog(logBefore);
            streams = !watchdogActed();
        }
        ASSERT_TRUE(streams) << "no first frame in time on any of " << kStarts
                             << " starts; the last one's log:\n"
                             << programLog(logBefore);
        EXPECT_EQ(programLog().find("extended desktop uses direct stream", logBefore) != std::string::npos,
                  ending.directStream)
            << "not the capture path asked for; the program's log:\n"
            << programLog().substr(logBefore);
        const uint64_t teardowns = receiver.summary().teardowns;
        if (ending.byKeys) {
            ASSERT_TRUE(focusMainWindow(server.display())) << "the main window took no focus";
        }
        std::optional<HeldGrab> grab(std::in_place, program->pid());
        ASSERT_TRUE(grab->error().empty()) << grab->error();

        const auto asked = std::chrono::steady_clock::now();
        if (ending.byKeys) {
            ASSERT_TRUE(drive(server.display(), {"key", "ctrl+q"}));
        } else {
            ASSERT_TRUE(signalProcess(program->pid(), SIGTERM));
        }
        ASSERT_TRUE(spinUntil(
            [&] {
                grab->look();
                return program->process.state() == QProcess::NotRunning;
            },
            90s))
            << "still running; its log:\n"
            << programLog().substr(logBefore);
        const auto took = std::chrono::steady_clock::now() - asked;
        grab.reset();
        if (ending.byKeys) {
            EXPECT_EQ(program->process.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(program->process.exitCode(), 0);
        } else {
            EXPECT_EQ(program->process.exitStatus(), QProcess::CrashExit) << "ended by the signal";
        }
        const std::string log = programLog().substr(logBefore);
        // Past its allowance the watcher would have run the restores on a process still on its way
        // out; a quit that waited for the stream would have lasted the grab's whole hold.
        EXPECT_LT(took, 12s) << "the quit took "
                             << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                             << " ms; its log:\n"
                             << log;
        EXPECT_EQ(occurrences(log, kNoFirstFrame), 0u)
            << "the stream held was not the one asked for; its log:\n"
            << log;
        EXPECT_EQ(occurrences(log, "capture stream(s) still stopping"), 1u)
            << "the stream is given up once; the program's log:\n"
            << log;
        EXPECT_TRUE(receiver.waitFor([&](const auto& seen) { return seen.teardowns > teardowns; }, 10s))
            << "the receiver was not told; the program's log:\n"
            << log;
        EXPECT_EQ(receiver.summary().teardownReceived.value_or(""), KGDisplaySenderSession::kReasonUserStop);
    }
    receiver.stop();
}
