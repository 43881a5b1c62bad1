// The session's virtual display on the Linux backend: a real X screen at the receiver's mode,
// listed online, capturable, switched by a mode change (which the mode memory remembers), and
// gone with the holder.
#include "session/KGDisplayQueries.h"
#include "session/ReceiverBackedVirtualDisplaySession.h"

#include "platform/linux/XDisplayAccess.h"
#include "platform/linux/XvfbDisplaySystem.h"

#include "DisplayTestKit.h"
#include "platform/UserDefaultsStores.h"
#include "testing/EventLoop.h"
#include "testing/XvfbServer.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTimer>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace lumivane;
using namespace std::chrono_literals;
using testkit::displayProfile;

namespace {

struct XvfbHolder : ::testing::Test {
    std::shared_ptr<XvfbDisplaySystem> displays = std::make_shared<XvfbDisplaySystem>("");
    MemoryUserDefaults defaults;
    KGVirtualDisplayModeMemory memory{displays, &defaults};
    std::unique_ptr<ReceiverBackedVirtualDisplaySession> holder =
        std::make_unique<ReceiverBackedVirtualDisplaySession>(displays, Clock::system(), &memory);
    KGVirtualDisplayIdentity identity{0x1234, 0x5678, "Lumivane"};

    // Runs the main loop until the holder's task ends.
    std::optional<bool> made(const KGMonitorDisplayProfile& profile) {
        std::optional<bool> result;
        auto task = testkit::storeResult(
            holder->create(profile, std::nullopt, std::nullopt, identity, "receiver:Desk"), result);
        testkit::spinUntil([&] { return result.has_value(); }, 60s);
        return result;
    }
};

// Puts an Xvfb first on PATH that starts the real one only once the gate is opened.
struct GatedXvfb {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("gated-" + std::to_string(::getpid()));
    std::filesystem::path gate = dir / "open";
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";

    GatedXvfb() {
        const std::string real = QStandardPaths::findExecutable("Xvfb").toStdString();
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "Xvfb") << "#!/bin/sh\nwhile [ ! -e '" << gate.string()
                                    << "' ]; do sleep 0.02; done\nexec '" << real << "' \"$@\"\n";
        std::filesystem::permissions(dir / "Xvfb", std::filesystem::perms::owner_all);
        ::setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
    }
    ~GatedXvfb() {
        ::setenv("PATH", oldPath.c_str(), 1);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void open() const { std::ofstream(gate) << "open\n"; }
};

struct Screen {
    explicit Screen(const std::string& display) : c(connectXDisplay(display)) {}
    ~Screen() { xcb_disconnect(c); }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }
    std::pair<int, int> size() const {
        auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, root()), nullptr);
        std::pair<int, int> s{g ? g->width : 0, g ? g->height : 0};
        std::free(g);
        return s;
    }
    uint32_t drawAndReadBack(int x, int y, uint32_t colour) const {
        xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, root(), XCB_GC_FOREGROUND, &colour);
        xcb_rectangle_t rect{static_cast<int16_t>(x), static_cast<int16_t>(y), 4, 4};
        xcb_poly_fill_rectangle(c, root(), gc, 1, &rect);
        auto* image = xcb_get_image_reply(c,
                                          xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root(),
                                                        static_cast<int16_t>(x + 1),
                                                        static_cast<int16_t>(y + 1), 1, 1, ~0u),
                                          nullptr);
        uint32_t value = 0;
        if (image && xcb_get_image_data_length(image) >= 4) std::memcpy(&value, xcb_get_image_data(image), 4);
        std::free(image);
        return value & 0xFFFFFF;
    }
    xcb_connection_t* c;
};

QCoro::Task<> recordOnline(std::shared_ptr<DisplaySystem> displays, DisplayID id,
                           std::optional<bool>& result) {
    result = co_await waitForOnlineDisplay(std::move(displays), Clock::system(), id);
}

} // namespace

TEST_F(XvfbHolder, AReceiversModeBecomesAnXScreenThatIsOnlineAndCapturable) {
    ASSERT_EQ(made(displayProfile(1920, 1080, 1920, 1080, false)), true);
    const DisplayID id = holder->displayID();
    ASSERT_NE(id, 0u);
    std::optional<bool> online;
    auto wait = recordOnline(displays, id, online);
    EXPECT_EQ(online, true);

    const std::string name = holder->xDisplayName();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(displays->captureDisplayName(id), name);
    Screen screen(name);
    ASSERT_FALSE(xcb_connection_has_error(screen.c));
    EXPECT_EQ(screen.size(), (std::pair<int, int>{1920, 1080}));
    EXPECT_EQ(screen.drawAndReadBack(1900, 1060, 0x0033CC99), 0x0033CC99u);
}

TEST_F(XvfbHolder, APickedModeResizesTheScreenAndIsRememberedForTheReceiver) {
    ASSERT_EQ(made(displayProfile(2560, 1440, 1280, 720, true)), true);
    const DisplayID id = holder->displayID();
    EXPECT_EQ(Screen(holder->xDisplayName()).size(), (std::pair<int, int>{2560, 1440}));

    ASSERT_EQ(displays->setDisplayMode(id, {1280, 720, 1280, 720, 60}), display_error::success);
    EXPECT_EQ(Screen(holder->xDisplayName()).size(), (std::pair<int, int>{1280, 720}));
    QCoreApplication::sendPostedEvents();
    const std::string key = "4660-22136-receiver:Desk";
    EXPECT_EQ(memory.load(key), (KGVirtualDisplayModeMemory::Choice{1280, 720, 1280, 720, 60}));

    // The next display for this receiver comes up in the remembered mode.
    ASSERT_EQ(made(displayProfile(2560, 1440, 1280, 720, true)), true);
    EXPECT_EQ(Screen(holder->xDisplayName()).size(), (std::pair<int, int>{1280, 720}));
}

TEST_F(XvfbHolder, TearingTheSessionDownLeavesNoServerBehind) {
    ASSERT_EQ(made(displayProfile(1920, 1080, 1920, 1080, false)), true);
    const auto first = testkit::xvfbChildren(::getpid());
    ASSERT_EQ(first.size(), 1u);
    // A new connection replaces the display; the old server goes first.
    ASSERT_EQ(made(displayProfile(1920, 1080, 1920, 1080, false)), true);
    ASSERT_TRUE(testkit::spinUntil([&] { return testkit::xvfbChildren(::getpid()).size() == 1; }));
    EXPECT_NE(testkit::xvfbChildren(::getpid()), first);

    // Torn down while its set-up waits for the display to come online.
    std::optional<bool> online;
    auto wait = recordOnline(displays, 424242, online);
    holder.reset();
    EXPECT_TRUE(testkit::spinUntil([&] { return testkit::xvfbChildren(::getpid()).empty(); }));
    EXPECT_TRUE(displays->onlineDisplays().empty());
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!online && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(online, false);
}

// Making a display never holds up the main thread: here the server may start only after a
// main-thread timer has fired three times, which a main thread waiting for it would never do.
TEST_F(XvfbHolder, TheMainLoopKeepsServingWhileADisplayIsMade) {
    GatedXvfb gated;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 3) gated.open();
    });
    timer.start(10);
    ASSERT_EQ(made(displayProfile(1280, 720, 1280, 720, false)), true);
    EXPECT_GE(ticks, 3);
    EXPECT_EQ(Screen(holder->xDisplayName()).size(), (std::pair<int, int>{1280, 720}));

    // Stopping it does not wait for the server either.
    const auto servers = testkit::xvfbChildren(::getpid());
    ASSERT_EQ(servers.size(), 1u);
    holder->destroy();
    EXPECT_EQ(holder->displayID(), 0u);
    EXPECT_TRUE(testkit::spinUntil([&] { return testkit::xvfbChildren(::getpid()).empty(); }));
}

// The server of a live display dies: the holder and the display list both say it is gone.
TEST_F(XvfbHolder, ADisplayWhoseServerDiesIsGoneFromTheHolder) {
    ASSERT_EQ(made(displayProfile(1280, 720, 1280, 720, false)), true);
    const DisplayID id = holder->displayID();
    ASSERT_NE(id, 0u);
    const auto servers = testkit::xvfbChildren(::getpid());
    ASSERT_EQ(servers.size(), 1u);
    ::kill(servers.front(), SIGKILL);
    EXPECT_TRUE(testkit::spinUntil([&] { return holder->displayID() == 0; }));
    EXPECT_TRUE(displays->onlineDisplays().empty());
    holder->destroy();
    EXPECT_TRUE(memory.tracked().empty());
}
