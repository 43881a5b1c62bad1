// Who may reach a virtual display's X server, and how long that server lives: only clients with
// its cookie get in, the server outlives the thread that made it, and one that dies takes its
// display out of the list at once.
#include "TestDisplayDescriptor.h"
#include "platform/linux/XDisplayAccess.h"
#include "platform/linux/XcbScreenReader.h"
#include "platform/linux/XvfbDisplaySystem.h"
#include "platform/linux/XvfbExitCleanup.h"
#include "platform/linux/XvfbProcess.h"

#include "testing/Eventually.h"
#include "testing/ScopedEnvironment.h"
#include "testing/XvfbServer.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace lumivane;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using testkit::argAfter;
using testkit::commandLine;
using testkit::displayDescriptor;
using testkit::eventually;

VirtualDisplaySettings settings(uint32_t w, uint32_t h) {
    return {false, {*VirtualDisplayMode::make(w, h, 60)}};
}

// A client that answers a round trip: the server let it in and is alive.
bool answers(xcb_connection_t* c) {
    bool ok = !xcb_connection_has_error(c);
    if (ok) {
        auto* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        ok = reply != nullptr;
        std::free(reply);
    }
    xcb_disconnect(c);
    return ok;
}

// Reaped, not merely dead: no zombie is left behind.
bool reaped(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

struct PrivateRuntimeDir : ::testing::Test {
    std::string runtime;
    // Both come back at the end: the next cases' programs would make folders in TMPDIR without one.
    std::optional<testkit::ScopedEnvironment> environment;
    void SetUp() override {
        runtime = (fs::temp_directory_path() / ("runtime-" + std::to_string(::getpid()))).string();
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        // A client without our cookie has none at all.
        environment.emplace(std::initializer_list<testkit::ScopedEnvironment::Setting>{
            {"XAUTHORITY", std::nullopt}, {"XDG_RUNTIME_DIR", runtime}});
    }
    void TearDown() override {
        environment.reset();
        std::error_code ec;
        fs::remove_all(runtime, ec);
    }
};

} // namespace

TEST_F(PrivateRuntimeDir, OnlyAClientWithTheCookieReachesAVirtualDisplay) {
    auto displays = std::make_shared<XvfbDisplaySystem>("");
    auto v = displays->createVirtualDisplay(displayDescriptor(640, 480));
    ASSERT_TRUE(v->applySettings(settings(640, 480)));
    const std::string name = v->xDisplayName();
    const auto servers = testkit::xvfbChildren(::getpid());
    ASSERT_EQ(servers.size(), 1u);
    const auto args = commandLine(servers.front());
    EXPECT_EQ(argAfter(args, "-nolisten"), "tcp");

    // The cookie sits alone in a private folder of the runtime folder.
    const std::string authority = argAfter(args, "-auth");
    ASSERT_FALSE(authority.empty());
    const fs::path folder = fs::path(authority).parent_path();
    EXPECT_EQ(folder.parent_path(), fs::path(runtime));
    EXPECT_EQ(modeOf(folder.string()), 0700u);
    EXPECT_EQ(modeOf(authority), 0600u);
    EXPECT_EQ(fs::file_size(authority), 2u + 2 + 2 + 2 + 18 + 2 + 16);

    EXPECT_FALSE(answers(xcb_connect(name.c_str(), nullptr)));
    EXPECT_TRUE(answers(connectXDisplay(name)));
    // Capture connects with the cookie and reads the screen.
    std::string error;
    auto reader = XcbScreenReader::open(displays->captureDisplayName(v->displayID()), error);
    ASSERT_TRUE(reader) << error;
    std::vector<ScreenRect> changed;
    EXPECT_TRUE(reader->read(0, changed, error)) << error;
    EXPECT_EQ(reader->width(), 640);
    reader.reset();

    // The file and its folder go with the display, and so does our own way in.
    v.reset();
    EXPECT_FALSE(fs::exists(authority));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(answers(connectXDisplay(name)));
}

// Without XDG_RUNTIME_DIR the cookie's folder goes where the servers' records go, the program's
// private folder (this user's, mode 0700), never under a name of the shared temporary folder.
TEST_F(PrivateRuntimeDir, WithoutARuntimeFolderTheCookieGoesToTheProgramsPrivateFolder) {
    ::unsetenv("XDG_RUNTIME_DIR");
    const auto own = XvfbExitCleanup::recordFolder();
    ASSERT_TRUE(own);
    ASSERT_NE(fs::path(*own), fs::temp_directory_path());
    XvfbProcess server;
    ASSERT_TRUE(server.start(320, 240));
    const fs::path folder = fs::path(server.authorityFile()).parent_path();
    EXPECT_EQ(folder.parent_path(), fs::path(*own));
    EXPECT_EQ(modeOf(*own), 0700u);
    EXPECT_EQ(modeOf(folder.string()), 0700u);
    EXPECT_FALSE(answers(xcb_connect(server.display().c_str(), nullptr)));
    EXPECT_TRUE(answers(connectXDisplay(server.display())));
    server.stop();
    EXPECT_FALSE(fs::exists(folder));
    // Made in TMPDIR for this case's home, it holds only this case's: the stopped server's record,
    // which the program removes at its end.
    std::filesystem::remove_all(*own);
}

TEST(XvfbLifetime, AServerMadeOnAWorkerThreadOutlivesThatThread) {
    auto displays = std::make_shared<XvfbDisplaySystem>("");
    auto v = displays->createVirtualDisplay(displayDescriptor(640, 480));
    bool applied = false;
    std::thread worker([&] { applied = v->applySettings(settings(640, 480)); });
    worker.join();
    ASSERT_TRUE(applied);
    const auto servers = testkit::xvfbChildren(::getpid());
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_TRUE(answers(connectXDisplay(v->xDisplayName())));
    EXPECT_EQ(testkit::xvfbChildren(::getpid()), servers);
    EXPECT_EQ(displays->onlineDisplays(), (std::vector<DisplayID>{v->displayID()}));
}

TEST(XvfbLifetime, AServerThatDiesIsReapedAndItsDisplayLeavesTheList) {
    auto displays = std::make_shared<XvfbDisplaySystem>("");
    std::mutex mutex;
    std::vector<std::pair<DisplayID, uint32_t>> notices;
    displays->addReconfigurationCallback([&](DisplayID id, uint32_t flags) {
        std::lock_guard lock(mutex);
        notices.emplace_back(id, flags);
    });
    auto v = displays->createVirtualDisplay(displayDescriptor(640, 480));
    ASSERT_TRUE(v->applySettings(settings(640, 480)));
    const DisplayID id = v->displayID();
    const auto servers = testkit::xvfbChildren(::getpid());
    ASSERT_EQ(servers.size(), 1u);

    ::kill(servers.front(), SIGKILL);
    EXPECT_TRUE(eventually([&] { return v->displayID() == 0; }));
    EXPECT_TRUE(displays->onlineDisplays().empty());
    EXPECT_TRUE(eventually([&] { return reaped(servers.front()); }));
    // The removal notice is posted from the display system's queue, after the display has gone.
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return std::find(notices.begin(), notices.end(),
                         std::pair<DisplayID, uint32_t>{id, kDisplayRemoveFlag | kDisplayDisabledFlag}) !=
               notices.end();
    }));
    v.reset(); // no second removal, no stop of a server that is gone
    EXPECT_TRUE(displays->onlineDisplays().empty());
}

TEST(XvfbLifetime, AProcessReportsItsServerGoneOnceItDies) {
    testkit::XvfbServer server;
    ASSERT_TRUE(server.start(320, 240));
    std::atomic<int> exits{0};
    XvfbProcess process;
    process.setOnExit([&] { ++exits; });
    ASSERT_TRUE(process.start(320, 240));
    const pid_t pid = process.pid();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(process.running());

    ::kill(pid, SIGKILL);
    EXPECT_TRUE(eventually([&] { return !process.running(); }));
    EXPECT_TRUE(process.display().empty());
    EXPECT_TRUE(eventually([&] { return reaped(pid); }));
    EXPECT_TRUE(eventually([&] { return exits.load() == 1; }));

    // A stop is no death: it is not reported, and returns without waiting for the server.
    ASSERT_TRUE(process.start(320, 240));
    const pid_t second = process.pid();
    process.stop();
    EXPECT_FALSE(process.running());
    EXPECT_TRUE(eventually([&] { return reaped(second); }));
    EXPECT_EQ(exits.load(), 1);
    // The tests' own server is another matter: it stays open and running.
    EXPECT_TRUE(server.running());
    EXPECT_TRUE(answers(xcb_connect(server.display().c_str(), nullptr)));
}
