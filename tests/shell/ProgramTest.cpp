// The built program as a whole: its diagnostic options, and two starts of it on one desktop.
#include "ShellTestKit.h"

#include "platform/linux/XdgAutostartLoginItem.h"
#include "shell/QELInstanceLink.h"
#include "testing/EventLoop.h"
#include "testing/TempHome.h"
#include "testing/XvfbServer.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

using namespace lumivane;
using namespace lumivane::testkit;

namespace {

// Owns the tray selection of screen 0, as an XEmbed tray does, so the program finds a tray host
// and does not show its main window at start.
class StandInTray {
public:
    explicit StandInTray(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
        if (xcb_connection_has_error(c_)) return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        const xcb_window_t window = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const char* name = "_NET_SYSTEM_TRAY_S0";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr);
        if (!atom) return;
        xcb_set_selection_owner(c_, window, atom->atom, XCB_CURRENT_TIME);
        std::free(atom);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    ~StandInTray() { xcb_disconnect(c_); }
    StandInTray(const StandInTray&) = delete;
    StandInTray& operator=(const StandInTray&) = delete;

private:
    xcb_connection_t* c_;
};

struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
};

QProcessEnvironment environmentFor(const std::string& display) {
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QT_QPA_PLATFORM");
    if (display.empty())
        environment.remove("DISPLAY");
    else {
        environment.insert("DISPLAY", QString::fromStdString(display));
        environment.insert("QT_QPA_PLATFORM", "xcb");
    }
    return environment;
}

Result run(const std::vector<std::string>& arguments, const std::string& display = {}) {
    QProcess process;
    process.setProcessEnvironment(environmentFor(display));
    process.start(LUMIVANE_SENDER_PATH, qtArguments(arguments));
    Result result;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput().toStdString();
    result.err = process.readAllStandardError().toStdString();
    return result;
}

std::vector<std::filesystem::path> filesUnder(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (!entry.is_directory()) files.push_back(entry.path());
    return files;
}

// The process listening at the instance socket, by its credentials; 0 when none answers.
pid_t listenerPid() {
    std::string error;
    const auto paths = QELInstanceLink::paths(&error);
    if (!paths) return 0;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, paths->socket.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0); // a full backlog is no answer
    pid_t pid = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        ucred credentials{};
        socklen_t size = sizeof credentials;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0) pid = credentials.pid;
    }
    ::close(fd);
    return pid;
}

// A running instance of the program on the test's own X server.
struct RunningProgram {
    QProcess process;
    RunningProgram(const std::vector<std::string>& arguments, const std::string& display) {
        process.setProcessEnvironment(environmentFor(display));
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(LUMIVANE_SENDER_PATH, qtArguments(arguments));
    }
    ~RunningProgram() {
        ::kill(static_cast<pid_t>(process.processId()), SIGCONT);
        process.kill();
        process.waitForFinished(20000);
    }
    pid_t pid() const { return static_cast<pid_t>(process.processId()); }
    // Listening, and done with the lock that guards listening.
    bool isTheInstance() {
        std::string error;
        const auto paths = QELInstanceLink::paths(&error);
        return paths &&
               spinUntil([&] { return listenerPid() == pid() && !std::filesystem::exists(paths->lock); },
                         std::chrono::seconds(90));
    }
};

bool logShows(const std::string& text) {
    return spinUntil([&] { return programLog().find(text) != std::string::npos; }, std::chrono::seconds(30));
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

} // namespace

TEST(ProgramTest, PermissionStatusPrintsOneLineExitsZeroAndWritesNothing) {
    TempHome home; // an empty HOME of its own: anything written would show
    const auto before = filesUnder(home.root());
    const Result offDisplay = run({"--permission-status"});
    EXPECT_EQ(offDisplay.exitCode, 0);
    EXPECT_EQ(offDisplay.out, "KG_PERMISSION_STATUS:screen_recording=0:accessibility=0:input_monitoring=0\n");

    XvfbServer server;
    ASSERT_TRUE(server.start());
    const Result onXvfb = run({"--permission-status"}, server.display());
    EXPECT_EQ(onXvfb.exitCode, 0);
    EXPECT_EQ(onXvfb.out, "KG_PERMISSION_STATUS:screen_recording=1:accessibility=1:input_monitoring=1\n");

    // It wins over the snapshot option, wherever it stands.
    const auto folder = home.root() / "shots";
    const Result both = run({"--qel-snapshot", folder.string(), "--permission-status"}, server.display());
    EXPECT_EQ(both.exitCode, 0);
    EXPECT_EQ(both.out, onXvfb.out);
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(filesUnder(home.root()), before);
}

TEST(ProgramTest, SnapshotOptionExitsWithoutTheEngineUnlessItIsLast) {
    XvfbServer server;
    ASSERT_TRUE(server.start());
    const auto folder = std::filesystem::path(std::getenv("HOME")) / "shots";
    const Result snapshot = run({"--qel-snapshot", folder.string()}, server.display());
    EXPECT_EQ(snapshot.exitCode, 0) << snapshot.err;
    EXPECT_EQ(listenerPid(), 0); // never became the instance
    EXPECT_EQ(programLog(), ""); // nor started the engine

    RunningProgram last({"--qel-snapshot"}, server.display());
    EXPECT_TRUE(last.isTheInstance()); // ignored: the program starts normally
}

TEST(ProgramTest, ASecondStartHandsItsUrlActionOrReopenToTheFirst) {
    XvfbServer server;
    ASSERT_TRUE(server.start());
    StandInTray tray(server.display());
    RunningProgram first({"--disconnect"}, server.display()); // its own launch arguments, run at start
    ASSERT_TRUE(first.isTheInstance());

    EXPECT_EQ(run({"lumivane://brightness?level=0.5"}, server.display()).exitCode, 0);
    EXPECT_TRUE(logShows("[qel] opened URL lumivane://brightness?level=0.5"));
    // The first already ran its launch arguments: the action still arrives, as a URL.
    EXPECT_EQ(run({"--connect", "--receiver", "auto"}, server.display()).exitCode, 0);
    EXPECT_TRUE(logShows("[qel] opened URL lumivane://connect?receiver=auto"));

    EXPECT_EQ(run({}, server.display()).exitCode, 0);
    EXPECT_TRUE(logShows("[qel] reopen: showing the main window")) << programLog();
    EXPECT_EQ(run({}, server.display()).exitCode, 0);
    EXPECT_TRUE(logShows("[qel] reopen: the main window is already shown"));
    EXPECT_EQ(occurrences(programLog(), "[qel] reopen: showing the main window"), 1u);
    EXPECT_EQ(listenerPid(), first.pid());
}

TEST(ProgramTest, WithoutATrayHostTheMainWindowShowsAtStart) {
    XvfbServer server;
    ASSERT_TRUE(server.start());
    RunningProgram first({}, server.display());
    ASSERT_TRUE(first.isTheInstance());
    EXPECT_TRUE(logShows("[qel] no tray host: showing the main window at start"));
    EXPECT_EQ(run({}, server.display()).exitCode, 0);
    EXPECT_TRUE(logShows("[qel] reopen: the main window is already shown"));
    EXPECT_EQ(occurrences(programLog(), "[qel] reopen: showing the main window"), 0u);
}

TEST(ProgramTest, AStartByThePersonShowsTheMainWindowAndAStartAtLoginDoesNot) {
    XvfbServer server;
    ASSERT_TRUE(server.start());
    StandInTray tray(server.display());
    // An autostart entry written by an earlier version: it starts the program without the flag.
    const auto entry = XdgAutostartLoginItem::defaultFile();
    const auto program = std::filesystem::canonical(LUMIVANE_SENDER_PATH);
    std::filesystem::create_directories(entry.parent_path());
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Lumivane\nExec="
                         << *XdgAutostartLoginItem::execValue(program.string()) << "\n";
    {
        RunningProgram atLogin({"--at-login"}, server.display());
        ASSERT_TRUE(atLogin.isTheInstance());
        // Answered once the start is done: by then the window would have been asked for.
        EXPECT_EQ(run({"lumivane://brightness?level=0.5"}, server.display()).exitCode, 0);
        EXPECT_TRUE(logShows("[qel] opened URL lumivane://brightness?level=0.5"));
        EXPECT_EQ(programLog().find("showing the main window"), std::string::npos) << programLog();
        // Opening at login is on: the entry is written again, with the flag.
        std::ifstream in(entry);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find(" --at-login\n"), std::string::npos) << text;
        EXPECT_EQ(XdgAutostartLoginItem(entry, program).status(), LoginItem::Status::enabled);
    }
    RunningProgram byPerson({}, server.display());
    ASSERT_TRUE(byPerson.isTheInstance());
    EXPECT_TRUE(logShows("[qel] started by the person: showing the main window")) << programLog();
}

TEST(ProgramTest, AFirstThatNoLongerAnswersIsReplacedWithinTheTakeOverTime) {
    XvfbServer server;
    ASSERT_TRUE(server.start());
    RunningProgram first({}, server.display());
    ASSERT_TRUE(first.isTheInstance());
    ::kill(first.pid(), SIGSTOP); // accepts at the socket, answers nothing: as good as gone

    RunningProgram second({"lumivane://disconnect"}, server.display());
    // Polled slowly: each look leaves a connection in the stopped first's backlog.
    EXPECT_TRUE(spinUntil(
        [&] {
            spinFor(std::chrono::milliseconds(500));
            return second.process.state() != QProcess::Running || listenerPid() == second.pid();
        },
        std::chrono::seconds(90)));
    EXPECT_EQ(second.process.state(), QProcess::Running); // never exited having handed over to nobody
    EXPECT_EQ(listenerPid(), second.pid());
    EXPECT_TRUE(logShows("[qel] opened URL lumivane://disconnect")); // its own URL, handled itself
}
