// GNOME's extended display on a virtual monitor of the compositor that nothing paints: every start
// of a display session must show its first picture at the receiver, the first start after pairing,
// an extended start after a mirrored one and a start again after the person's stop alike. The
// compositor (headless mutter with PipeWire), its screen cast and the program's display session
// are real; one compositor and one receiver serve every start, as in one run of the program.
#include "SenderStreamDemo.h"

#include "TestReceiver.h"
#include "platform/Keychain.h"
#include "platform/linux/LinuxBackends.h"
#include "platform/sim/MemoryKeychain.h"
#include "platform/sim/SimPowerAssertions.h"
#include "platform/wayland/MutterDisplaySystem.h"
#include "platform/wayland/WaylandBackends.h"
#include "secure/qel_secure.h"
#include "testing/EventLoop.h"
#include "testing/MutterSession.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QDBusConnection>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

using namespace lumivane;
using namespace std::chrono_literals;
using demo::SenderStreamDemo;
using testreceiver::TestReceiver;
using testreceiver::TestReceiverOptions;

namespace {

constexpr char kBusName[] = "lumivane-first-picture-test";
constexpr int kRounds = 5;

class WaylandFirstPicture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qel_sec_global_init(), 0);
        std::string reason;
        ASSERT_TRUE(mutter.start(reason)) << reason;
        QDBusConnection::connectToBus(QString::fromStdString(mutter.busAddress()), kBusName);
        ASSERT_TRUE(QDBusConnection(kBusName).isConnected());
        Keychain::setCurrent(std::make_shared<MemoryKeychain>());
        store = std::make_shared<QELPairingStore>("com.vellacor.lumivane.pairing");
        backends = MutterBackends::make(QDBusConnection(kBusName));
        backends.install();
        ASSERT_TRUE(testkit::spinUntil([&] {
            return backends.displays->currentMode(MutterDisplaySystem::kMainDisplay).has_value();
        })) << "the compositor never told its arrangement";

        TestReceiverOptions options;
        options.port = 0;
        options.profile.panelWidth = options.profile.captureWidth = 1920;
        options.profile.panelHeight = options.profile.captureHeight = 1080;
        options.profile.modeWidth = 1920;
        options.profile.modeHeight = 1080;
        options.profile.hiDPI = false;
        options.profile.supportsHEVCDecode = false;
        options.onPicture = [this](const AVFrame&) { ++pictures; };
        receiver = std::make_unique<TestReceiver>(options);
        ASSERT_TRUE(receiver->start());
    }

    void TearDown() override {
        receiver.reset();
        // The display system goes with the backends made over it, before its bus.
        installLinuxBackends();
        backends = {};
        Keychain::setCurrent(nullptr);
        QDBusConnection::disconnectFromBus(kBusName);
        mutter.stop();
    }

    struct Start {
        bool streamed = false;
        uint64_t pictures = 0; // at the receiver, during this start
        std::string error;
    };

    // One start as the person's choice makes it: the session dials, shows its first picture (or
    // its capture's watchdog gives up), streams a moment and ends with the person's stop.
    Start start(bool mirror) {
        SenderStreamDemo::Options options;
        options.port = receiver->port();
        options.streamSeconds = 0.3;
        options.preset = KGDisplayCapturePreset::standard1440p;
        options.mirror = mirror;
        options.animate = false; // nothing paints the receiver's display
        options.capture.displays = backends.displays;
        options.capture.power = power;
        options.typeCode = [this]() -> std::optional<std::string> { return receiver->offeredCode(); };
        const uint64_t before = pictures;
        const uint64_t connections = receiver->summary().connections;
        std::optional<SenderStreamDemo::Result> result;
        {
            SenderStreamDemo road(options, store);
            road.run([&](const SenderStreamDemo::Result& r) { result = r; });
            testkit::spinUntil([&] { return result.has_value(); }, 60s);
            EXPECT_TRUE(result) << "the start did not end";
            // The virtual display goes on the next main-loop turns after the stop.
            testkit::spinFor(200ms);
        }
        receiver->waitForClosedConnections(connections + 1, 5s);
        const auto ended = result.value_or(SenderStreamDemo::Result{});
        return {ended.streamed, pictures - before, ended.error};
    }

    testkit::MutterSession mutter;
    MutterBackends backends;
    std::shared_ptr<QELPairingStore> store;
    std::shared_ptr<SimPowerAssertions> power = std::make_shared<SimPowerAssertions>();
    std::unique_ptr<TestReceiver> receiver;
    std::atomic<uint64_t> pictures{0};
};

// Each extended start gets its first picture before the capture's watchdog ends the session ("The
// picture did not start"), on an idle virtual monitor the compositor paints only when asked.
TEST_F(WaylandFirstPicture, EveryExtendedStartOnAnIdleVirtualMonitorShowsItsFirstPicture) {
    struct Case {
        const char* road;
        bool mirrorFirst;
    };
    std::vector<Case> starts{{"the first extended start, pairing", false}};
    for (int i = 0; i < kRounds; ++i)
        starts.push_back({"mirror, then extended", true});
    for (int i = 0; i < kRounds; ++i)
        starts.push_back({"extended again after the person's stop", false});

    int n = 0;
    for (const auto& c : starts) {
        ++n;
        if (c.mirrorFirst) {
            const auto mirrored = start(true);
            EXPECT_TRUE(mirrored.streamed) << "start " << n << ", the mirror: " << mirrored.error;
        }
        const auto extended = start(false);
        EXPECT_TRUE(extended.streamed) << "start " << n << " (" << c.road << "): " << extended.error;
        EXPECT_EQ(extended.error, "") << "start " << n << " (" << c.road << ")";
        EXPECT_GE(extended.pictures, 1u) << "start " << n << " (" << c.road << ")";
    }
    EXPECT_EQ(receiver->summary().decodeErrors, 0u) << receiver->summary().toJsonLine();
}

} // namespace

// The encoder probe opens libx265, which keeps a few blocks past encoder close: its leak, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libx265.so\n";
}
