// A person arranges the receiver's display themselves while connected, on their own X screen
// (Xorg with the dummy driver, openbox): they put it left of the main screen, as "Arrange
// Displays…" advises (xrandr --output DUMMY1 --left-of DUMMY0), and Disconnect. Their screen comes
// back as it was, their windows on it, and the next connection puts the display where they put it.
#include "SenderStreamDemo.h"

#include "TestReceiver.h"
#include "platform/Keychain.h"
#include "platform/UserDefaultsStores.h"
#include "platform/linux/RandrOutputDisplaySystem.h"
#include "platform/linux/RandrOutputs.h"
#include "platform/linux/RandrScreen.h"
#include "platform/sim/MemoryKeychain.h"
#include "platform/sim/MemoryUnifiedLog.h"
#include "platform/sim/SimPowerAssertions.h"
#include "secure/qel_secure.h"
#include "testing/ClientWindow.h"
#include "testing/Eventually.h"
#include "testing/MissingPart.h"
#include "testing/WindowManager.h"
#include "testing/XorgDummyServer.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>

using namespace lumivane;
using namespace std::chrono_literals;
using demo::SenderStreamDemo;
using testreceiver::TestReceiver;
using testreceiver::TestReceiverOptions;

namespace {

std::map<std::string, ScreenRect> shownOutputs(const std::string& display) {
    std::map<std::string, ScreenRect> shown;
    for (const auto& output : RandrScreen(display).outputs())
        shown[output.name] = output.area;
    return shown;
}

struct PersonArranged : ::testing::Test {
    testkit::XorgDummyServer xorg;
    testkit::TiedProcess windowManager;
    MemoryUserDefaults defaults;
    std::shared_ptr<MemoryUnifiedLog> log = std::make_shared<MemoryUnifiedLog>();
    std::shared_ptr<QELPairingStore> store;
    std::unique_ptr<TestReceiver> receiver;
    std::shared_ptr<RandrOutputDisplaySystem> displays;

    void SetUp() override {
        if (!testkit::XorgDummyServer::installed())
            SKIP_MISSING_PART() << "no Xorg with the dummy driver (scripts/setup)";
        ASSERT_TRUE(xorg.start(1600, 900));
        ::setenv("DISPLAY", xorg.display().c_str(), 1);
        ::setenv("XAUTHORITY", xorg.authorityFile().c_str(), 1);
        ASSERT_TRUE(testkit::startWindowManager(windowManager, xorg.display()));
        UnifiedLog::setShared(log);
        ASSERT_EQ(qel_sec_global_init(), 0);
        Keychain::setCurrent(std::make_shared<MemoryKeychain>());
        store = std::make_shared<QELPairingStore>("com.vellacor.lumivane.pairing");
        TestReceiverOptions options;
        options.port = 0;
        options.profile.panelWidth = options.profile.captureWidth = options.profile.modeWidth = 1920;
        options.profile.panelHeight = options.profile.captureHeight = options.profile.modeHeight = 1080;
        options.profile.hiDPI = false;
        receiver = std::make_unique<TestReceiver>(options);
        ASSERT_TRUE(receiver->start());
        displays = std::make_shared<RandrOutputDisplaySystem>(xorg.display(), &defaults);
        ASSERT_TRUE(displays->usable());
    }
    void TearDown() override {
        displays.reset();
        Keychain::setCurrent(nullptr);
        UnifiedLog::setShared(nullptr);
        testkit::stopWindowManager(windowManager);
    }

    // How many times the session has placed its display beside the main one.
    size_t placements() const {
        size_t n = 0;
        for (const auto& e : log->all())
            n += e.message.find("extended desktop recovery attempt") != std::string::npos &&
                 e.message.find("configured=1") != std::string::npos;
        return n;
    }

    // One connection: once it streams and its display is placed, `whilePlaced` runs, then the
    // person presses Disconnect. False when the road did not get there or did not end.
    bool connect(const std::function<void()>& whilePlaced) {
        SenderStreamDemo::Options options;
        options.port = receiver->port();
        options.streamSeconds = 300;
        options.animate = false;
        options.capture.displays = displays;
        options.capture.defaults = &defaults;
        options.capture.power = std::make_shared<SimPowerAssertions>();
        options.typeCode = [this]() -> std::optional<std::string> { return receiver->offeredCode(); };
        const size_t placedBefore = placements();
        bool ended = false, stopped = false;
        {
            SenderStreamDemo road(options, store);
            road.run([&](const SenderStreamDemo::Result&) { ended = true; });
            const auto deadline = std::chrono::steady_clock::now() + 120s;
            while (!ended && std::chrono::steady_clock::now() < deadline) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                if (!stopped && road.session().isStreaming() && placements() > placedBefore) {
                    whilePlaced();
                    road.stopNow();
                    stopped = true;
                }
            }
            // The virtual display goes on the next main-loop turn after the stop.
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return stopped && ended;
    }
};

} // namespace

TEST_F(PersonArranged, TheReceiversDisplayMovedLeftComesBackThereAndDisconnectLeavesTheScreenAsItWas) {
    const std::string display = xorg.display();
    const ScreenRect mainScreen{0, 0, 1600, 900};
    testkit::ClientWindow window(display, 100, 100, 400, 300);
    ASSERT_TRUE(testkit::eventually([&] { return window.viewable(); }));
    int placed = 0;

    ASSERT_TRUE(connect([&] {
        // The person lists the outputs first (the receiver's one is connected from then on).
        xorg.probeOutputs();
        ASSERT_EQ(shownOutputs(display)["DUMMY1"], (ScreenRect{1600, 0, 1920, 1080}));
        // What xrandr --output DUMMY1 --left-of DUMMY0 does on a screen that already holds both.
        RandrScreen screen(display);
        ASSERT_EQ(RandrOutputs(screen).moveOutput("DUMMY1", 0, 0), "");
        ASSERT_EQ(RandrOutputs(screen).moveOutput("DUMMY0", 1920, 0), "");
        // The person takes their window to the main screen where it is now.
        window.moveTo(1920 + 200, 150);
        ASSERT_TRUE(testkit::eventually([&] { return window.left() > 1920; })) << window.left();
        ASSERT_TRUE(testkit::windowManagerCaughtUp());
        placed = window.left();
    })) << "the first connection did not stream and end";
    // Disconnected: the main output in the corner of a screen of its own size, the window with it.
    EXPECT_EQ(shownOutputs(display), (std::map<std::string, ScreenRect>{{"DUMMY0", mainScreen}}));
    EXPECT_EQ(RandrScreen(display).size()->width, 1600);
    EXPECT_EQ(RandrScreen(display).size()->height, 900);
    EXPECT_EQ(window.left(), placed - 1920);

    // The next connection: the display where the person put it, the main screen right of it.
    std::map<std::string, ScreenRect> whilePlaced;
    int leftWhilePlaced = 0;
    ASSERT_TRUE(connect([&] {
        whilePlaced = shownOutputs(display);
        leftWhilePlaced = window.left();
    })) << "the next connection did not stream and end";
    EXPECT_EQ(whilePlaced, (std::map<std::string, ScreenRect>{{"DUMMY0", {1920, 0, 1600, 900}},
                                                              {"DUMMY1", {0, 0, 1920, 1080}}}));
    EXPECT_EQ(leftWhilePlaced, placed) << "the window went with the main screen";
    EXPECT_EQ(shownOutputs(display), (std::map<std::string, ScreenRect>{{"DUMMY0", mainScreen}}));
    EXPECT_EQ(RandrScreen(display).size()->width, 1600);
    EXPECT_EQ(window.left(), placed - 1920);
}

// The encoder probe opens libx265, which keeps a few blocks past encoder close: its leak, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libx265.so\n";
}
