// The built program ended by a signal (a logout, a stop of the user's service, a closed terminal,
// Ctrl+C or Ctrl+\ in it) while it streams to the test receiver with the sound only there: this
// computer's speakers, which it muted meanwhile, are on again once it has ended. The sound server is one of
// the test's own; its default output has a hardware mute (a virtual sink over a silent one), as
// the program mutes only such an output.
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

TEST(SignalledProgram, ItsEndBySignalGivesThisComputersSpeakersBack) {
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
    for (const int signal : kEndingSignals) {
        SCOPED_TRACE(::strsignal(signal));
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
        ASSERT_TRUE(signalProcess(program.pid(), signal));
        ASSERT_TRUE(program.process.waitForFinished(60000));
        EXPECT_EQ(program.process.exitStatus(), QProcess::CrashExit) << "ended by the signal";
        const auto after = ask(*control, kSpeakers);
        ASSERT_TRUE(after);
        EXPECT_FALSE(after->muted) << "this computer's speakers are still muted";
    }
    receiver.stop();
}
