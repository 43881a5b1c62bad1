// The built program ended by a signal (a logout, a stop of the user's service, a closed terminal,
// Ctrl+C or Ctrl+\ in it) while it streams to the test receiver with the sound only there: it ends
// as its Quit does, so the receiver is told, and this computer's speakers, which it muted
// meanwhile, are on again once it has ended; with its main thread stuck, the restores alone end
// it. The sound server is one of the test's own; its default output has a hardware mute (a
// virtual sink over a silent one), as the program mutes only such an output. A capture stream
// whose stop is stuck costs the quit one wait, and it still ends within its allowance.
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
        // The quit's bound (its own waits added up, 14 s) and the restores after it, with room for a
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

// A capture stream whose stop does not return for 10 s, as a grab stuck in the X server would:
// the quit waits for it once, when the virtual display goes, not again as the application and its
// static objects end, and the program ends by its own road within its allowance (14 s, the quit's
// own waits added up), not cut by the watcher running the restores itself.
TEST(SignalledProgram, AStuckCaptureStreamIsWaitedForOnceByTheQuit) {
    if (!hasPrivateNetwork())
        SKIP_MISSING_PART() << "no network namespace of its own for the receiver's port";
    ASSERT_EQ(qel_sec_global_init(), 0);
    testreceiver::TestReceiver receiver(receiverOptions());
    std::string reason;
    ASSERT_TRUE(receiver.start(&reason)) << reason;
    ASSERT_TRUE(pair(receiver));

    XvfbServer server;
    ASSERT_TRUE(server.start());
    StandInTray tray(server.display());
    const size_t logBefore = programLog().size();
    std::optional<ScopedEnvironment> directStream(std::in_place, "QEL_DIRECT_CAPTURE", "1");
    // The display stream, which the quit hands to a thread of its own to stop and then waits for.
    RunningProgram program(
        {"lumivane://connect?receiver=127.0.0.1&transport=network&localip=127.0.0.1&mode=extended"},
        server.display());
    directStream.reset();
    ASSERT_TRUE(program.isTheInstance());
    ASSERT_TRUE(receiver.waitFor([](const auto& seen) { return seen.frames > 0; }, 90s))
        << "the program did not stream; its log:\n"
        << programLog();
    const uint64_t teardowns = receiver.summary().teardowns;
    // Held where it waits for work, as a read that never returns would hold it.
    const pid_t grabThread = threadNamed(program.pid(), "Lumivane grab");
    ASSERT_NE(grabThread, 0) << "no thread named Lumivane grab";
    std::optional<StoppedThread> grab(std::in_place, grabThread, waitsInPoll);
    ASSERT_TRUE(grab->stopped()) << grab->error();

    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_TRUE(signalProcess(program.pid(), SIGTERM));
    ASSERT_TRUE(spinUntil(
        [&] {
            if (grab && (grab->ended() || std::chrono::steady_clock::now() - signalled >= 10s)) grab.reset();
            return program.process.state() == QProcess::NotRunning;
        },
        60s))
        << "still running; its log:\n"
        << programLog();
    const auto took = std::chrono::steady_clock::now() - signalled;
    grab.reset();
    EXPECT_EQ(program.process.exitStatus(), QProcess::CrashExit) << "ended by the signal";
    // Past its allowance the watcher would have run the restores on a process still on its way out.
    EXPECT_LT(took, 14s) << "the quit took "
                         << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                         << " ms; its log:\n"
                         << programLog();
    // The display's wait gives the stream up; the application's end, which would say so again,
    // does not wait for it.
    const std::string log = programLog().substr(logBefore);
    size_t givenUp = 0;
    for (size_t at = log.find("capture stream(s) still stopping"); at != std::string::npos;
         at = log.find("capture stream(s) still stopping", at + 1))
        ++givenUp;
    EXPECT_EQ(givenUp, 1u) << "the stream is given up once; the program's log:\n" << log;
    EXPECT_TRUE(receiver.waitFor([&](const auto& seen) { return seen.teardowns > teardowns; }, 10s))
        << "the receiver was not told; the program's log:\n"
        << log;
    receiver.stop();
}
