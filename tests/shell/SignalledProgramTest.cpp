// The built program ended by a signal (a logout, a stop of the user's service, a closed terminal,
// Ctrl+C or Ctrl+\ in it) while it streams to the test receiver with the sound only there: it ends
// as its Quit does, so the receiver is told, and this computer's speakers, which it muted
// meanwhile, are on again once it has ended; with its main thread stuck, the restores alone end
// it. The sound server is one of the test's own; its default output has a hardware mute (a
// virtual sink over a silent one), as the program mutes only such an output.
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
#include "testing/XvfbServer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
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
    testreceiver::TestReceiverOptions options;
    options.port = KGDisplaySenderSession::kReceiverPort;
    options.fixedCode = kCode;
    options.decodeVideo = false;
    testreceiver::TestReceiver receiver(options);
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
        std::optional<StoppedMainThread> stuck;
        if (ending.mainThreadStuck) {
            stuck.emplace(program.pid());
            ASSERT_TRUE(stuck->stopped()) << stuck->error();
        }
        ASSERT_TRUE(signalProcess(program.pid(), ending.signal));
        // The quit's bound (its own waits added up, 15 s) and the restores after it, with room for a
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
