// The built program as a whole: its diagnostic options, two starts of it on one desktop, and no
// test double inside it.
#include "ProgramTestKit.h"
#include "ShellTestKit.h"

#include "platform/linux/XdgAutostartLoginItem.h"
#include "shell/QELInstanceLink.h"
#include "testing/EventLoop.h"
#include "testing/TempHome.h"
#include "testing/XvfbServer.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

using namespace lumivane;
using namespace lumivane::testkit;

namespace {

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
    EXPECT_EQ(run({"--connect", "--receiver", "auto", "--localip", "127.0.0.1"}, server.display()).exitCode,
              0);
    EXPECT_TRUE(logShows("[qel] opened URL lumivane://connect?localip=127.0.0.1&receiver=auto"));
    // A connect over the cable, which this computer has no interface for, cannot start: the start
    // that handed it says why on its standard error and fails.
    const Result noCable = run({"lumivane://connect?receiver=auto"}, server.display());
    EXPECT_EQ(noCable.exitCode, 1);
    EXPECT_NE(noCable.err.find("no Thunderbolt Bridge interface to connect from"), std::string::npos)
        << noCable.err;
    EXPECT_TRUE(logShows("[qel] a link from another start cannot start: "));
    EXPECT_EQ(programLog().find("[qel] opened URL lumivane://connect?receiver=auto\n"), std::string::npos);
    // A link it does not know ends the second start with a line on standard error and status 1.
    const Result unknown = run({"lumivane://frobnicate?x=1"}, server.display());
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.err.find("refused the link lumivane://frobnicate?x=1"), std::string::npos)
        << unknown.err;
    EXPECT_EQ(programLog().find("frobnicate"), std::string::npos);

    EXPECT_EQ(run({}, server.display()).exitCode, 0);
    EXPECT_TRUE(logShows("[qel] reopen: showing the main window")) << programLog();
    EXPECT_EQ(run({}, server.display()).exitCode, 0);
    EXPECT_TRUE(logShows("[qel] reopen: bringing the main window back"));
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
    EXPECT_TRUE(logShows("[qel] reopen: bringing the main window back"));
    EXPECT_EQ(occurrences(programLog(), "[qel] reopen: showing the main window"), 0u);
}

TEST(ProgramTest, AStartByThePersonShowsTheMainWindowAndAStartAtLoginDoesNot) {
    XvfbServer server;
    ASSERT_TRUE(server.start());
    StandInTray tray(server.display());
    // An autostart entry written by an earlier version: it starts the program without the flag.
    const auto entry = XdgAutostartLoginItem::defaultFile();
    const auto program = std::filesystem::canonical(builtProgram("lumivane-sender"));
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

TEST(ProgramTest, AFirstThatIsAliveButSilentKeepsItsPlaceAndTheSecondStartFails) {
    XvfbServer server;
    ASSERT_TRUE(server.start());
    RunningProgram first({}, server.display());
    ASSERT_TRUE(first.isTheInstance());
    ::kill(first.pid(), SIGSTOP); // accepts at the socket, answers nothing, and lives

    const Result second = run({"lumivane://disconnect"}, server.display());
    EXPECT_EQ(second.exitCode, 1);
    // The stopped instance's backlog may be full before the second start gets in, and then its
    // process cannot be named: the line says it does not answer either way.
    EXPECT_NE(second.err.find(") does not answer"), std::string::npos) << second.err;
    ::kill(first.pid(), SIGCONT);
    // Still the one instance, answering again once it has worked through its backlog.
    EXPECT_TRUE(spinUntil([&] { return listenerPid() == first.pid(); }, std::chrono::seconds(30)));
    EXPECT_EQ(run({}, server.display()).exitCode, 0);
}

TEST(ProgramTest, HelpVersionAndAnUnknownOptionAnswerWithoutStartingOrWriting) {
    TempHome home; // an empty HOME of its own: anything written would show
    XvfbServer server;
    ASSERT_TRUE(server.start());
    const auto before = filesUnder(home.root());
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        const char* out; // in standard output
        const char* err; // in standard error
    } cases[] = {
        {{"--help"}, 0, "--qel-snapshot DIR", ""},
        {{"-h", "lumivane://disconnect"}, 0, "lumivane://brightness?", ""},
        {{"--version"}, 0, "lumivane-sender ", ""},
        {{"--frobnicate"}, 2, "", "lumivane-sender: unknown option --frobnicate\n\nUsage: lumivane-sender"},
        // A launch parameter needs its action.
        {{"--receiver", "auto"}, 2, "", "unknown option --receiver"},
        {{"--at-login", "-x"}, 2, "", "unknown option -x"},
    };
    for (const auto& c : cases) {
        const Result result = run(c.arguments, server.display());
        const auto shown = testing::PrintToString(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << shown << result.err;
        EXPECT_NE(result.out.find(c.out), std::string::npos) << shown << result.out;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << shown << result.err;
        if (c.exitCode == 2) {
            EXPECT_NE(result.err.find("--at-login"), std::string::npos) << shown;
        }
    }
    EXPECT_EQ(listenerPid(), 0); // none became the instance
    EXPECT_EQ(filesUnder(home.root()), before);
}

TEST(ProgramTest, CarriesNoTestDouble) {
    // Every class the fakes' folder declares.
    std::vector<std::string> fakes;
    const std::regex declared(R"(^class (\w+)\b)");
    for (const auto& entry :
         std::filesystem::directory_iterator(testkit::sourceFolder() / "src/platform/sim")) {
        if (entry.path().extension() != ".h") continue;
        std::ifstream header(entry.path());
        std::smatch match;
        for (std::string line; std::getline(header, line);)
            if (std::regex_search(line, match, declared)) fakes.push_back(match[1]);
    }
    ASSERT_GE(fakes.size(), 10u);

    QProcess nm;
    nm.start("nm", {"--defined-only", QString::fromStdString(builtProgram("lumivane-sender"))});
    ASSERT_TRUE(nm.waitForFinished(300000));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    const std::string symbols = nm.readAllStandardOutput().toStdString();
    ASSERT_NE(symbols.find("8lumivane"), std::string::npos) << "a program with its symbols";
    for (const auto& fake : fakes) {
        // As the compiler names a member of lumivane::<fake>.
        const std::string name = "8lumivane" + std::to_string(fake.size()) + fake;
        EXPECT_EQ(symbols.find(name), std::string::npos) << fake << " is linked into the program";
    }
}
