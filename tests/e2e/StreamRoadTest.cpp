// The sender's whole road over real loopback TCP against the project's own test receiver: a
// display session pairs, takes a 1920×1080 profile, makes its virtual display (an Xvfb server of
// its own), captures and encodes it, and the receiver decodes the stream in each codec; heartbeats
// arrive in order, the person's stop sends the teardown, and nothing is left running.
#include "SenderStreamDemo.h"

#include "TestReceiver.h"
#include "platform/Keychain.h"
#include "platform/linux/XvfbDisplaySystem.h"
#include "platform/sim/MemoryKeychain.h"
#include "platform/sim/SimPowerAssertions.h"
#include "secure/qel_secure.h"
#include "testing/EventLoop.h"
#include "testing/XvfbServer.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace lumivane;
using namespace std::chrono_literals;
using demo::SenderStreamDemo;
using testreceiver::TestReceiver;
using testreceiver::TestReceiverOptions;

namespace {

constexpr uint64_t kEnoughFrames = 110;

class StreamRoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qel_sec_global_init(), 0);
        Keychain::setCurrent(std::make_shared<MemoryKeychain>());
        store = std::make_shared<QELPairingStore>("com.vellacor.lumivane.pairing");
    }
    void TearDown() override { Keychain::setCurrent(nullptr); }

    void startReceiver(bool hevcDecode, std::optional<uint64_t> closeAfterFrames = std::nullopt) {
        TestReceiverOptions options;
        options.port = 0;
        options.profile.panelWidth = options.profile.captureWidth = 1920;
        options.profile.panelHeight = options.profile.captureHeight = 1080;
        options.profile.modeWidth = 1920;
        options.profile.modeHeight = 1080;
        options.profile.hiDPI = false;
        options.profile.supportsHEVCDecode = hevcDecode;
        options.script.closeAfterFrames = closeAfterFrames;
        receiver = std::make_unique<TestReceiver>(options);
        ASSERT_TRUE(receiver->start());
    }

    SenderStreamDemo::Result drive(KGDisplayCodecPreference codec, double seconds) {
        SenderStreamDemo::Options options;
        options.port = receiver->port();
        options.streamSeconds = seconds;
        options.codecPreference = codec;
        options.capture.displays =
            std::make_shared<XvfbDisplaySystem>(std::string()); // no display of the user's
        options.capture.power = power;
        options.typeCode = [this]() -> std::optional<std::string> { return receiver->offeredCode(); };
        std::optional<SenderStreamDemo::Result> result;
        {
            SenderStreamDemo road(options, store);
            road.run([&](const SenderStreamDemo::Result& r) { result = r; });
            const auto deadline = std::chrono::steady_clock::now() + 120s;
            // A loaded machine encodes slower: the stream runs until the receiver has enough.
            while (!result && std::chrono::steady_clock::now() < deadline) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                if (receiver->summary().decodedFrames >= kEnoughFrames) road.stopNow();
            }
            EXPECT_TRUE(result) << "the road did not end";
            // The virtual display goes on the next main-loop turn after the stop.
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        receiver->waitForClosedConnections(receiver->summary().connections, 5s);
        return result.value_or(SenderStreamDemo::Result{});
    }

    void expectDecodedStream(const char* format) {
        auto summary = receiver->summary();
        EXPECT_GE(summary.decodedFrames, 100u) << summary.toJsonLine();
        EXPECT_EQ(summary.decodedWidth, 1920);
        EXPECT_EQ(summary.decodedHeight, 1080);
        EXPECT_EQ(summary.decodedFormat, format);
        EXPECT_EQ(summary.decodeErrors, 0u);
        EXPECT_EQ(summary.acknowledgements, 1u);
        EXPECT_GE(summary.heartbeats, 1u);
        EXPECT_EQ(summary.heartbeatOutOfOrder, 0u);
        EXPECT_EQ(summary.teardownReceived, std::optional<std::string>("sender_user_stop"));
        EXPECT_EQ(summary.violationCount, 0u) << summary.toJsonLine();
        // Every Xvfb the session started has ended with it (servers are stopped off the main thread).
        EXPECT_TRUE(testkit::spinUntil([] { return testkit::xvfbChildren(getpid()).empty(); }));
    }

    std::shared_ptr<QELPairingStore> store;
    std::shared_ptr<SimPowerAssertions> power = std::make_shared<SimPowerAssertions>();
    std::unique_ptr<TestReceiver> receiver;
};

TEST_F(StreamRoad, StreamsH264ToTheReceiverAndEndsWithTheTeardown) {
    startReceiver(false);
    auto result = drive(KGDisplayCodecPreference::automatic, 40);
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(result.streamed);
    EXPECT_TRUE(result.paired);
    EXPECT_EQ(result.codec, "H.264");
    EXPECT_NE(result.virtualDisplayID, 0u);
    expectDecodedStream("H.264");
    EXPECT_TRUE(power->held.empty()) << "the streaming activity outlived the stop";
}

TEST_F(StreamRoad, StreamsHEVCWhenTheReceiverDecodesIt) {
    startReceiver(true);
    // libx265 under the sanitizers on two busy cores encodes a few frames a second: the stream
    // runs until the receiver has enough, within the road's deadline.
    auto result = drive(KGDisplayCodecPreference::hevc, 110);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.codec, "HEVC");
    expectDecodedStream("HEVC");
}

TEST_F(StreamRoad, AReceiverThatClosesMidStreamEndsTheSessionAndLeavesNothingRunning) {
    startReceiver(false, 60);
    auto result = drive(KGDisplayCodecPreference::automatic, 40);
    EXPECT_TRUE(result.streamed);
    EXPECT_NE(result.error, "");
    EXPECT_EQ(result.status.kind(), KGDisplaySenderStatusState::Case::receiverClosedConnection);
    EXPECT_TRUE(testkit::spinUntil([] { return testkit::xvfbChildren(getpid()).empty(); }));
    EXPECT_TRUE(power->held.empty());
}

} // namespace

// libx265 keeps a few frame-filter buffers past encoder close; that is its leak, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libx265.so\n";
}
