// The Linux display system under real X servers: a virtual display is an Xvfb screen that can be
// drawn on and read back, resized by a mode change, and that never outlives its owner.
#include "platform/linux/XvfbDisplaySystem.h"
#include "TestDisplayDescriptor.h"
#include "platform/linux/XDisplayAccess.h"
#include "platform/linux/XvfbExitCleanup.h"

#include "testing/Eventually.h"
#include "testing/MissingPart.h"
#include "testing/ScopedEnvironment.h"
#include "testing/SmallFolder.h"
#include "testing/XvfbServer.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace lumivane;
using namespace std::chrono_literals;

namespace {

using testkit::displayDescriptor;
using testkit::eventually;

bool processGone(pid_t pid) {
    if (::kill(pid, 0) != 0) return errno == ESRCH;
    // A zombie waiting for its reaper is gone too.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    stat >> pidText >> name >> state;
    return state == "Z";
}

// The inode of display `number`'s X socket, 0 when there is none: the socket a server made is
// told from one another server made later on the same number.
ino_t socketInode(const std::string& number) {
    struct stat st {};
    return ::lstat(("/tmp/.X11-unix/X" + number).c_str(), &st) == 0 && S_ISSOCK(st.st_mode) ? st.st_ino : 0;
}

// A socket file in the X socket folder that nothing listens on and no server of ours made.
struct ForeignDeadSocket {
    std::string path = "/tmp/.X11-unix/X" + std::to_string(70000 + ::getpid() % 20000);
    ForeignDeadSocket() {
        if (::mkdir("/tmp/.X11-unix", 01777) == 0) ::chmod("/tmp/.X11-unix", 01777); // as X servers make it
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ::unlink(path.c_str());
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::close(fd);
    }
    ~ForeignDeadSocket() { ::unlink(path.c_str()); }
};

struct X {
    explicit X(const std::string& display) : c(connectXDisplay(display)) {}
    ~X() { xcb_disconnect(c); }
    bool ok() const { return !xcb_connection_has_error(c); }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }
    std::pair<int, int> rootSize() const {
        auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, root()), nullptr);
        std::pair<int, int> size{g ? g->width : 0, g ? g->height : 0};
        std::free(g);
        return size;
    }
    void fill(int x, int y, uint32_t colour) const {
        xcb_gcontext_t gc = xcb_generate_id(c);
        uint32_t values[] = {colour};
        xcb_create_gc(c, gc, root(), XCB_GC_FOREGROUND, values);
        xcb_rectangle_t rect{static_cast<int16_t>(x), static_cast<int16_t>(y), 8, 8};
        xcb_poly_fill_rectangle(c, root(), gc, 1, &rect);
        xcb_free_gc(c, gc);
        xcb_flush(c);
    }
    uint32_t pixel(int x, int y) const {
        auto* reply =
            xcb_get_image_reply(c,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root(), static_cast<int16_t>(x),
                                              static_cast<int16_t>(y), 1, 1, ~0u),
                                nullptr);
        uint32_t value = 0;
        if (reply && xcb_get_image_data_length(reply) >= 4) std::memcpy(&value, xcb_get_image_data(reply), 4);
        std::free(reply);
        return value & 0xFFFFFF;
    }
    xcb_connection_t* c;
};

} // namespace

TEST(XvfbDisplaySystem, AVirtualDisplayIsAnXScreenThatCanBeDrawnOnAndReadBack) {
    auto displays = std::make_shared<XvfbDisplaySystem>("");
    EXPECT_EQ(displays->mainDisplay(), kNullDirectDisplay);
    auto v = displays->createVirtualDisplay(displayDescriptor(1920, 1080));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->displayID(), 0u);
    EXPECT_TRUE(v->xDisplayName().empty());
    ASSERT_TRUE(v->applySettings({false, {*VirtualDisplayMode::make(1920, 1080, 60)}}));
    const DisplayID id = v->displayID();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(displays->onlineDisplays(), (std::vector<DisplayID>{id}));
    // With no other display, the virtual display is the main one.
    EXPECT_EQ(displays->mainDisplay(), id);
    EXPECT_EQ(displays->captureDisplayName(id), v->xDisplayName());

    X x(v->xDisplayName());
    ASSERT_TRUE(x.ok());
    EXPECT_EQ(x.rootSize(), (std::pair<int, int>{1920, 1080}));
    x.fill(100, 200, 0x00FF8040);
    EXPECT_EQ(x.pixel(103, 203), 0x00FF8040u);

    const auto servers = testkit::xvfbChildren(::getpid());
    ASSERT_EQ(servers.size(), 1u);
    const pid_t pid = servers.front();
    v.reset();
    EXPECT_TRUE(eventually([&] { return processGone(pid); }));
    EXPECT_TRUE(displays->onlineDisplays().empty());
}

TEST(XvfbDisplaySystem, AModeChangeResizesTheScreenWithinItsLargestMode) {
    auto displays = std::make_shared<XvfbDisplaySystem>("");
    auto v = displays->createVirtualDisplay(displayDescriptor(2560, 1440));
    ASSERT_TRUE(v->applySettings({true, {*VirtualDisplayMode::make(1280, 720, 60)}}));
    const DisplayID id = v->displayID();
    X x(v->xDisplayName());
    EXPECT_EQ(x.rootSize(), (std::pair<int, int>{2560, 1440}));
    ASSERT_EQ(displays->setDisplayMode(id, {1280, 720, 1280, 720, 60}), display_error::success);
    EXPECT_EQ(X(v->xDisplayName()).rootSize(), (std::pair<int, int>{1280, 720}));
    EXPECT_EQ(displays->bounds(id), (DisplayRect{0, 0, 1280, 720}));
    ASSERT_EQ(displays->setDisplayMode(id, {1280, 720, 2560, 1440, 60}), display_error::success);
    EXPECT_EQ(X(v->xDisplayName()).rootSize(), (std::pair<int, int>{2560, 1440}));
}

TEST(XvfbDisplaySystem, TheMainDisplayIsTheGivenXScreenAndAMirrorShowsItsPicture) {
    testkit::XvfbServer desktop;
    ASSERT_TRUE(desktop.start(1280, 800));
    auto displays = std::make_shared<XvfbDisplaySystem>(desktop.display());
    const DisplayID main = displays->mainDisplay();
    ASSERT_NE(main, 0u);
    EXPECT_EQ(displays->bounds(main), (DisplayRect{0, 0, 1280, 800}));
    auto v = displays->createVirtualDisplay(displayDescriptor(1920, 1080));
    ASSERT_TRUE(v->applySettings({false, {*VirtualDisplayMode::make(1920, 1080, 60)}}));
    EXPECT_EQ(displays->bounds(v->displayID()), (DisplayRect{1280, 0, 1920, 1080}));

    DisplayError error = 0;
    auto config = displays->beginConfiguration(&error);
    config->configureMirror(v->displayID(), main);
    ASSERT_EQ(config->complete(DisplayConfigureOption::forSession), display_error::success);
    EXPECT_EQ(displays->captureDisplayName(v->displayID()), desktop.display());
}

// Run by the next test in a child process: holds a virtual display until it is killed.
TEST(XvfbDisplaySystem, HelperHoldsAVirtualDisplayUntilKilled) {
    const char* fdText = std::getenv("LUMIVANE_XVFB_HELPER_FD");
    if (!fdText) GTEST_SKIP() << "runs only as the helper of the kill test";
    auto displays = std::make_shared<XvfbDisplaySystem>("");
    auto v = displays->createVirtualDisplay(displayDescriptor(640, 480));
    ASSERT_TRUE(v->applySettings({false, {*VirtualDisplayMode::make(640, 480, 60)}}));
    std::string line = v->xDisplayName() + "\n";
    ASSERT_EQ(::write(std::atoi(fdText), line.data(), line.size()), static_cast<ssize_t>(line.size()));
    for (;;)
        ::pause();
}

namespace {

struct Helper {
    pid_t pid = -1;
    std::string display;
    pid_t server = -1; // its one Xvfb child
};

// A child process running the helper above, once it holds a display (none on failure).
Helper startHelper() {
    Helper helper;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return helper;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    // Neither the helper nor its server may hold ctest's output open past this test's end.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string filter = "--gtest_filter=XvfbDisplaySystem.HelperHoldsAVirtualDisplayUntilKilled";
    std::string self = "/proc/self/exe";
    char* argv[] = {self.data(), filter.data(), nullptr};
    std::vector<std::string> env = {"LUMIVANE_XVFB_HELPER_FD=3"};
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const bool spawned = posix_spawn(&helper.pid, self.c_str(), &actions, nullptr, argv, envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);

    pollfd p{fds[0], POLLIN, 0};
    while (spawned && ::poll(&p, 1, 30000) > 0) {
        char c;
        if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
        helper.display.push_back(c);
    }
    ::close(fds[0]);
    const auto servers = testkit::xvfbChildren(helper.pid);
    if (servers.size() == 1) helper.server = servers.front();
    return helper;
}

} // namespace

// Every test process has a network namespace of its own, so its X servers take display numbers
// from :0 as those of other test processes do, and each new server replaces the socket file of
// its number in /tmp/.X11-unix. The cases that look at a server's socket file give their process
// a folder of its own there. They run in processes of their own (display.cmake), where no server
// has started yet: the launcher's thread, its servers and the helpers all see the folder.
class XvfbSockets : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = testkit::SmallFolder::enterPrivateMounts(); !why.empty())
            SKIP_MISSING_PART() << "no private mount namespace here (" << why << ")";
        folder_.emplace("/tmp/.X11-unix", "1777");
        ASSERT_TRUE(folder_->mounted());
    }

    // Run among other cases, a server started earlier made the launcher outside the folder.
    static constexpr const char* kAlone = "no socket in the folder: run the case in a process of its own";

private:
    std::optional<testkit::SmallFolder> folder_;
};

// The server dies with a killed owner; what it left (its X socket and cookie folder) goes when
// the next server starts, and a dead socket no server of ours made stays.
TEST_F(XvfbSockets, TheServerDiesWithAKilledOwnerAndTheNextStartClearsWhatItLeft) {
    const auto helper = startHelper();
    ASSERT_FALSE(helper.display.empty());
    ASSERT_NE(helper.server, -1);
    const pid_t server = helper.server;
    EXPECT_FALSE(processGone(server));
    const std::filesystem::path cookieFolder =
        std::filesystem::path(testkit::argAfter(testkit::commandLine(server), "-auth")).parent_path();
    const std::string number = helper.display.substr(1);
    const ino_t made = socketInode(number);
    ASSERT_NE(made, 0u) << kAlone;
    ForeignDeadSocket foreign;

    ::kill(helper.pid, SIGKILL);
    int status = 0;
    ::waitpid(helper.pid, &status, 0);
    ASSERT_TRUE(eventually([&] { return processGone(server); }));
    // Killed, it took nothing away.
    ASSERT_TRUE(std::filesystem::exists(cookieFolder));
    ASSERT_EQ(socketInode(number), made);

    // What the next start does first, in the killed owner's session (its runtime folder).
    {
        const testkit::ScopedEnvironment ownersSession("XDG_RUNTIME_DIR",
                                                       cookieFolder.parent_path().string());
        XvfbExitCleanup::removeLeftoversOfDeadServers();
    }
    EXPECT_FALSE(std::filesystem::exists(cookieFolder)) << cookieFolder;
    EXPECT_EQ(socketInode(number), 0u) << "the killed server's socket is still there";
    EXPECT_TRUE(std::filesystem::exists(foreign.path)) << "not ours to remove";
}

// A server killed while its owner lives (out of memory, say): its owner reaps it and removes the
// socket it left before telling anyone the server has gone.
TEST_F(XvfbSockets, AServerKilledAloneLeavesNoSocket) {
    XvfbProcess server;
    std::promise<void> exited;
    server.setOnExit([&] { exited.set_value(); });
    ASSERT_TRUE(server.start(64, 64, 24));
    const std::string number = server.display().substr(1);
    ASSERT_NE(socketInode(number), 0u) << kAlone;
    ASSERT_EQ(::kill(server.pid(), SIGKILL), 0);
    exited.get_future().wait();
    EXPECT_FALSE(server.running());
    EXPECT_EQ(socketInode(number), 0u);
}

// SIGTERM is how a session ends a program: the server is stopped and reaped before the owner
// goes, and its X socket and cookie folder go with it.
TEST_F(XvfbSockets, ATerminatedOwnerEndsItsServerAndLeavesNothingBehind) {
    const auto helper = startHelper();
    ASSERT_FALSE(helper.display.empty());
    ASSERT_NE(helper.server, -1);
    const pid_t server = helper.server;
    const std::filesystem::path cookieFolder =
        std::filesystem::path(testkit::argAfter(testkit::commandLine(server), "-auth")).parent_path();
    const std::string number = helper.display.substr(1);
    ASSERT_FALSE(cookieFolder.empty());
    ASSERT_TRUE(std::filesystem::exists(cookieFolder));
    ASSERT_NE(socketInode(number), 0u) << kAlone;

    ::kill(helper.pid, SIGTERM);
    int status = 0;
    const bool ended = eventually([&] { return ::waitpid(helper.pid, &status, WNOHANG) == helper.pid; });
    if (!ended) { // never left running: a hang here is a failure, not a stuck run
        ::kill(helper.pid, SIGKILL);
        ::waitpid(helper.pid, &status, 0);
    }
    if (!ended && ::kill(server, 0) == 0) ::kill(server, SIGKILL); // nothing outlives a failure
    ASSERT_TRUE(ended) << "the owner did not end on SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    // Reaped by its owner, not left to die of the owner's death: gone already.
    EXPECT_TRUE(::kill(server, 0) != 0 && errno == ESRCH);
    EXPECT_EQ(socketInode(number), 0u);
    EXPECT_FALSE(std::filesystem::exists(cookieFolder));
}

namespace {

// A pid no process has: a child that has ended and been reaped.
pid_t endedPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

} // namespace

// A killed server's record names the socket it made by device, inode and change time. On ext4
// a socket made later under the same number may get the freed inode number: its change time
// tells it apart, and it stays, as does one named by the inode alone (an older run's record).
// Each record goes once its server is gone.
TEST_F(XvfbSockets, ARecordOfADeadServerRemovesOnlyTheSocketThatServerMade) {
    const auto folder = XvfbExitCleanup::recordFolder();
    ASSERT_TRUE(folder);
    struct Case {
        const char* what;
        std::function<std::string(const struct stat&)> file; // what follows the display number
        bool removed;
    };
    const auto text = [](dev_t device, ino_t inode, time_t seconds, long nanoseconds) {
        return std::to_string(device) + " " + std::to_string(inode) + " " + std::to_string(seconds) + " " +
               std::to_string(nanoseconds);
    };
    const Case cases[] = {
        {"the socket its server made",
         [&](const struct stat& st) {
             return text(st.st_dev, st.st_ino, st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
         },
         true},
        {"a socket made later on the freed inode",
         [&](const struct stat& st) {
             return text(st.st_dev, st.st_ino, st.st_ctim.tv_sec - 1, st.st_ctim.tv_nsec);
         },
         false},
        {"the same inode number on another file system",
         [&](const struct stat& st) {
             return text(st.st_dev + 1, st.st_ino, st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
         },
         false},
        {"an older record, by the inode alone",
         [](const struct stat& st) { return std::to_string(st.st_ino); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ForeignDeadSocket socket;
        struct stat st {};
        ASSERT_EQ(::lstat(socket.path.c_str(), &st), 0);
        const std::string number = socket.path.substr(std::strlen("/tmp/.X11-unix/X"));
        const std::string record = *folder + "/lumivane-xsocket-" + std::to_string(endedPid());
        std::ofstream(record) << number << " " << c.file(st) << "\n";
        XvfbExitCleanup::removeLeftoversOfDeadServers();
        EXPECT_EQ(!std::filesystem::exists(socket.path), c.removed);
        EXPECT_FALSE(std::filesystem::exists(record));
    }
}

// Without XDG_RUNTIME_DIR a server's record goes to the program's private runtime folder (this
// user's, mode 0700), never under a name of the shared /tmp that another account could take first.
TEST_F(XvfbSockets, WithoutARuntimeFolderTheRecordStaysInAFolderOfThisUsersOwn) {
    const testkit::ScopedEnvironment noRuntimeFolder("XDG_RUNTIME_DIR", std::nullopt);
    XvfbProcess server;
    ASSERT_TRUE(server.start(64, 64, 24));
    const std::string number = server.display().substr(1);
    ASSERT_NE(socketInode(number), 0u) << kAlone;
    const std::string name = "lumivane-xsocket-" + std::to_string(server.pid());
    EXPECT_FALSE(std::filesystem::exists("/tmp/" + name));
    const auto folder = XvfbExitCleanup::recordFolder();
    ASSERT_TRUE(folder);
    EXPECT_TRUE(std::filesystem::exists(*folder + "/" + name)) << *folder;
    struct stat st {};
    ASSERT_EQ(::lstat(folder->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    server.stop();
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(*folder + "/" + name); }));
    ::rmdir(folder->c_str()); // made in /tmp for this case's home; only ever removed when empty
}
