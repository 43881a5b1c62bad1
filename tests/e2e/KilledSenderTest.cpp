// A sender killed outright while it streams to the receiver's display, a spare output of the
// person's X screen (Xorg with the dummy driver), then started again: the next start takes back
// the old run's output, mode and grown screen before it chooses, and streams the real desktop
// there (the person's window on that area), not an empty one.
#include "SenderStreamDemo.h"

#include "TestReceiver.h"
#include "platform/AtomicFile.h"
#include "platform/Keychain.h"
#include "platform/Paths.h"
#include "platform/linux/DisplayBackendChoice.h"
#include "platform/linux/RandrOutputDisplaySystem.h"
#include "platform/linux/RandrOutputs.h"
#include "platform/linux/RandrScreen.h"
#include "platform/linux/XcbReply.h"
#include "platform/sim/MemoryKeychain.h"
#include "platform/sim/SimPowerAssertions.h"
#include "secure/qel_secure.h"
#include "testing/BuildPaths.h"
#include "testing/ClientWindow.h"
#include "testing/Eventually.h"
#include "testing/MissingPart.h"
#include "testing/SelfHelper.h"
#include "testing/SignalProcess.h"
#include "testing/WindowManager.h"
#include "testing/XorgDummyServer.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace lumivane;
using namespace std::chrono_literals;
using demo::SenderStreamDemo;
using testreceiver::TestReceiver;
using testreceiver::TestReceiverOptions;

namespace {

constexpr const char* kPortVariable = "LUMIVANE_KILLED_SENDER_PORT";
constexpr const char* kCode = "123456";

std::unique_ptr<TestReceiver> startReceiver(std::atomic<int>& middleLuma, std::atomic<uint64_t>& pictures) {
    TestReceiverOptions options;
    options.port = 0;
    options.fixedCode = kCode;
    options.profile.panelWidth = options.profile.captureWidth = options.profile.modeWidth = 1920;
    options.profile.panelHeight = options.profile.captureHeight = options.profile.modeHeight = 1080;
    options.profile.hiDPI = false;
    options.onPicture = [&](const AVFrame& picture) {
        middleLuma = picture.data[0][size_t(picture.height / 2) * size_t(picture.linesize[0]) +
                                     size_t(picture.width / 2)];
        ++pictures;
    };
    auto receiver = std::make_unique<TestReceiver>(options);
    return receiver->start() ? std::move(receiver) : nullptr;
}

std::vector<std::string> ownModes(const std::string& display) {
    RandrScreen screen(display);
    return RandrOutputs(screen).modeNamesStarting("lumivane:");
}

bool anyOf(const std::vector<std::string>& names, pid_t pid) {
    const std::string prefix = "lumivane:" + std::to_string(pid) + ":";
    for (const auto& name : names)
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

// A window of the person's, light grey, over the area right of the 1280-wide main screen, where
// the receiver's display appears: what the receiver should see.
void personsWindow(const std::string& display) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {0xC0C0C0, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 1280, 0, 1920, 1080, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

// A sender in a process of its own (this binary's helper case) streaming to `receiver`: its pid
// once it streams, else -1.
pid_t startSender(TestReceiver& receiver) {
    return testkit::startSelfHelper("KilledSender.HelperStreamsUntilItIsKilled",
                                    {{kPortVariable, std::to_string(receiver.port())}}, 120);
}

// The programs started below find the dummy X server as a person's desktop, and choose their
// display system from it.
void useDesktop(const testkit::XorgDummyServer& xorg) {
    ::setenv("DISPLAY", xorg.display().c_str(), 1);
    ::setenv("XAUTHORITY", xorg.authorityFile().c_str(), 1);
    ::unsetenv(kDisplayBackendVariable);
}

// A mapped top-level window of process `pid` on the current DISPLAY (a window manager's frame
// may stand between it and the root); 0 while there is none.
xcb_window_t shownWindowOf(pid_t pid) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return 0;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const char* name = "_NET_WM_PID";
    auto atom =
        xcbReply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr));
    const auto ownedAndShown = [&](xcb_window_t window) {
        auto property = xcbReply(xcb_get_property_reply(
            c,
            xcb_get_property(c, 0, window, atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE), XCB_ATOM_CARDINAL,
                             0, 1),
            nullptr));
        if (!property || xcb_get_property_value_length(property.get()) != 4 ||
            *static_cast<const uint32_t*>(xcb_get_property_value(property.get())) != uint32_t(pid))
            return false;
        auto attributes =
            xcbReply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    };
    const auto children = [&](xcb_window_t window) {
        std::vector<xcb_window_t> found;
        if (auto tree = xcbReply(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr)))
            found.assign(xcb_query_tree_children(tree.get()),
                         xcb_query_tree_children(tree.get()) + xcb_query_tree_children_length(tree.get()));
        return found;
    };
    xcb_window_t shown = 0;
    for (const xcb_window_t top : children(root)) {
        if (ownedAndShown(top)) shown = top;
        for (const xcb_window_t inner : children(top))
            if (ownedAndShown(inner)) shown = inner;
    }
    xcb_disconnect(c);
    return shown;
}

} // namespace

// The sender: the display system the program would choose on $DISPLAY, streaming to the port
// given until it is killed (or for a few seconds after the test says "stop" by SIGTERM).
TEST(KilledSender, HelperStreamsUntilItIsKilled) {
    const char* port = std::getenv(kPortVariable);
    if (!port) GTEST_SKIP() << "runs only as the sender of the killed-sender test";
    ASSERT_TRUE(testkit::joinParentNetwork());
    ASSERT_EQ(qel_sec_global_init(), 0);
    Keychain::setCurrent(std::make_shared<MemoryKeychain>());
    auto displays = makeLinuxDisplaySystem();
    ASSERT_TRUE(std::dynamic_pointer_cast<RandrOutputDisplaySystem>(displays))
        << "not the spare-output backend";
    SenderStreamDemo::Options options;
    options.port = uint16_t(std::atoi(port));
    options.streamSeconds = 300;
    options.animate = false;
    options.capture.displays = displays;
    options.capture.power = std::make_shared<SimPowerAssertions>();
    options.typeCode = []() -> std::optional<std::string> { return std::string(kCode); };
    SenderStreamDemo road(options, std::make_shared<QELPairingStore>("com.vellacor.lumivane.pairing"));
    bool ended = false, told = false;
    road.run([&](const SenderStreamDemo::Result&) { ended = true; });
    while (!ended) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!told && road.session().isStreaming()) told = testkit::tellParent("ready");
    }
}

TEST(KilledSender, TheNextStartTakesBackWhatTheKilledOneLeftAndStreamsTheRealDesktop) {
    if (!testkit::XorgDummyServer::installed())
        SKIP_MISSING_PART() << "no Xorg with the dummy driver (scripts/setup)";
    testkit::XorgDummyServer xorg;
    ASSERT_TRUE(xorg.start(1280, 800));
    useDesktop(xorg);
    const auto before = RandrScreen(xorg.display()).size();
    personsWindow(xorg.display());

    std::atomic<int> luma{-1};
    std::atomic<uint64_t> pictures{0};
    auto first = startReceiver(luma, pictures);
    ASSERT_TRUE(first);
    const pid_t killed = startSender(*first);
    ASSERT_GT(killed, 0) << "the first sender did not stream";
    ASSERT_TRUE(anyOf(ownModes(xorg.display()), killed));
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    ::waitpid(killed, nullptr, 0);
    // Killed outright: its output, mode and grown screen are still there.
    EXPECT_TRUE(anyOf(ownModes(xorg.display()), killed));
    EXPECT_NE(RandrScreen(xorg.display()).size(), before);

    pictures = 0;
    auto second = startReceiver(luma, pictures);
    ASSERT_TRUE(second);
    // Watched from the next start on: how long the old run's leftovers outlive it.
    std::atomic<bool> gone{false};
    std::atomic<bool> watching{true};
    const auto started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration tookBack{};
    std::thread watch([&] {
        while (watching && !gone) {
            if (!anyOf(ownModes(xorg.display()), killed)) {
                tookBack = std::chrono::steady_clock::now() - started;
                gone = true;
            }
            std::this_thread::sleep_for(20ms);
        }
    });
    const pid_t next = startSender(*second);
    watching = false;
    watch.join();
    ASSERT_GT(next, 0) << "the next sender did not stream";
    EXPECT_TRUE(gone);
    EXPECT_LT(tookBack, 5s);
    EXPECT_EQ(ownModes(xorg.display()).size(), 1u);

    // The receiver sees the person's window, not an empty desktop (a still screen sends few pictures).
    testkit::eventually([&] { return pictures >= 1 && luma > 100; }, 60s);
    EXPECT_GE(pictures.load(), 1u);
    EXPECT_GT(luma.load(), 100);

    // Its end by SIGTERM puts the screen back as the person had it.
    ASSERT_EQ(::kill(next, SIGTERM), 0);
    ::waitpid(next, nullptr, 0);
    EXPECT_TRUE(ownModes(xorg.display()).empty());
    EXPECT_EQ(RandrScreen(xorg.display()).size(), before);
}

// A window the person moved onto the receiver's display (65 of its 664 px still on the main
// screen) when the sender is killed outright: the next start puts it on the main screen before
// it takes the old run's output away, as a quit does, instead of stranding it off every screen.
// The receiver's output reports itself connected, as on a desktop where the person listed it.
TEST(KilledSender, AWindowOnTheReceiversDisplayComesToTheMainScreenAtTheNextStart) {
    if (!testkit::XorgDummyServer::installed())
        SKIP_MISSING_PART() << "no Xorg with the dummy driver (scripts/setup)";
    testkit::XorgDummyServer xorg;
    ASSERT_TRUE(xorg.start(1280, 800));
    useDesktop(xorg);
    testkit::TiedProcess windowManager;
    ASSERT_TRUE(testkit::startWindowManager(windowManager, xorg.display()));

    std::atomic<int> luma{-1};
    std::atomic<uint64_t> pictures{0};
    auto first = startReceiver(luma, pictures);
    ASSERT_TRUE(first);
    const pid_t killed = startSender(*first);
    ASSERT_GT(killed, 0) << "the first sender did not stream";
    // A window of the person's that the window manager manages.
    testkit::ClientWindow window(xorg.display(), 100, 100, 664, 400);
    ASSERT_TRUE(testkit::eventually([&] { return window.viewable(); }));
    window.moveTo(1280 - 65, 200);
    // Where the window manager puts it, within its frame's border of there.
    ASSERT_TRUE(testkit::eventually([&] { return window.left() > 1200; })) << window.left();
    ASSERT_TRUE(testkit::windowManagerCaughtUp());
    const int placed = window.left();
    ASSERT_GT(placed + 664 - 1280, 664 / 2) << "mostly on the receiver's display";
    xorg.probeOutputs();
    ASSERT_EQ(RandrScreen(xorg.display()).outputs().size(), 2u) << "the receiver's output is listed";
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    ::waitpid(killed, nullptr, 0);
    ASSERT_EQ(window.left(), placed) << "the kill alone moves nothing";

    auto second = startReceiver(luma, pictures);
    ASSERT_TRUE(second);
    const pid_t next = startSender(*second);
    ASSERT_GT(next, 0) << "the next sender did not stream";
    EXPECT_TRUE(testkit::windowManagerCaughtUp());
    EXPECT_GE(window.left(), 0);
    EXPECT_LE(window.left() + 664, 1280) << "wholly on the main screen";
    EXPECT_TRUE(window.viewable());

    ASSERT_EQ(::kill(next, SIGTERM), 0);
    ::waitpid(next, nullptr, 0);
    testkit::stopWindowManager(windowManager);
}

// The person put the receiver's display left of the main screen, as Arrange Displays… advises,
// when the sender was killed outright: the main output stands right of the receiver's on a grown
// screen. The program's next start puts the screen back before its main window opens (no tray
// here, so it opens at start), and the window opens wholly on the main screen as it is then. What
// the start put back is in its log file, for a report after the crash.
TEST(KilledSender, WithTheDisplayLeftOfTheMainScreenTheNextStartOpensItsWindowOnTheMainScreen) {
    if (!testkit::XorgDummyServer::installed())
        SKIP_MISSING_PART() << "no Xorg with the dummy driver (scripts/setup)";
    testkit::XorgDummyServer xorg;
    ASSERT_TRUE(xorg.start(1600, 900));
    useDesktop(xorg);
    testkit::TiedProcess windowManager;
    ASSERT_TRUE(testkit::startWindowManager(windowManager, xorg.display()));

    std::atomic<int> luma{-1};
    std::atomic<uint64_t> pictures{0};
    auto receiver = startReceiver(luma, pictures);
    ASSERT_TRUE(receiver);
    const pid_t killed = startSender(*receiver);
    ASSERT_GT(killed, 0) << "the sender did not stream";
    xorg.probeOutputs();
    {
        // What xrandr --output DUMMY1 --left-of DUMMY0 does on a screen that already holds both.
        RandrScreen screen(xorg.display());
        ASSERT_EQ(RandrOutputs(screen).moveOutput("DUMMY1", 0, 0), "");
        ASSERT_EQ(RandrOutputs(screen).moveOutput("DUMMY0", 1920, 0), "");
    }
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    ::waitpid(killed, nullptr, 0);

    QProcess program;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QString::fromStdString(testkit::builtProgram("lumivane-sender")), {});
    ASSERT_TRUE(program.waitForStarted(60000)) << program.errorString().toStdString();
    const pid_t pid = pid_t(program.processId());
    xcb_window_t window = 0;
    EXPECT_TRUE(testkit::eventually([&] { return (window = shownWindowOf(pid)) != 0; }, 60s))
        << "the main window did not show";
    EXPECT_TRUE(testkit::windowManagerCaughtUp());
    const auto frame = window ? testkit::frameAround(window) : std::nullopt;
    const ScreenRect mainScreen{0, 0, 1600, 900};
    const auto outputs = RandrScreen(xorg.display()).outputs();
    ASSERT_FALSE(outputs.empty());
    EXPECT_EQ(outputs.front().area, mainScreen) << "the main output is back in the corner";
    ASSERT_TRUE(frame) << "the main window is not framed";
    EXPECT_TRUE(QRect(0, 0, 1600, 900).contains(*frame))
        << "the main window at " << frame->x() << "," << frame->y() << " " << frame->width() << "x"
        << frame->height() << " is not wholly on the main screen";
    std::string log;
    const auto logShows = [&](const std::string& line) {
        return testkit::eventually([&] {
            const auto bytes = readWholeFile(paths::logsDir() / "sender.log");
            log = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
            return log.find(line) != std::string::npos;
        });
    };
    EXPECT_TRUE(logShows("Lumivane: moved output DUMMY0 to 1600x900+0+0, left by an earlier run")) << log;
    EXPECT_TRUE(logShows("Lumivane: restored the X screen to 1600x900, left by an earlier run")) << log;

    testkit::signalProcess(pid, SIGTERM);
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished(5000);
    }
    testkit::stopWindowManager(windowManager);
}
