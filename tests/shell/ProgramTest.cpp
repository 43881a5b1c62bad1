// The built program as a whole: its diagnostic options, two starts of it on one desktop, and no
// class of the test-only code inside it.
#include "ProgramTestKit.h"
#include "ShellTestKit.h"
#include "TestOnlyClasses.h"

#include "platform/Paths.h"
#include "platform/UserDefaultsStores.h"
#include "platform/linux/XdgAutostartLoginItem.h"
#include "service/PersistedSession.h"
#include "shell/QELInstanceLink.h"
#include "support/KGInputDebugLog.h"
#include "testing/EventLoop.h"
#include "testing/MissingPart.h"
#include "testing/SignalProcess.h"
#include "testing/SmallFolder.h"
#include "testing/TempHome.h"
#include "testing/XvfbServer.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

using namespace lumivane;
using namespace lumivane::testkit;

namespace {

bool logShows(const std::string& text) {
    return spinUntil([&] { return programLog().find(text) != std::string::npos; }, std::chrono::seconds(30));
}

std::string definedSymbols(const std::string& binary) {
    QProcess nm;
    nm.start("nm", {"--defined-only", QString::fromStdString(binary)});
    EXPECT_TRUE(nm.waitForFinished(300000)) << binary;
    EXPECT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    return nm.readAllStandardOutput().toStdString();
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
    // Accepts at the socket, answers nothing, and lives.
    ASSERT_TRUE(signalProcess(first.pid(), SIGSTOP));

    const Result second = run({"lumivane://disconnect"}, server.display());
    // What the stopped instance was doing, and what it and the second start wrote, should this fail.
    std::ifstream stat("/proc/" + std::to_string(first.pid()) + "/stat");
    const std::string state((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    EXPECT_EQ(second.exitCode, 1) << "first: " << state << "\nsecond's output: " << second.out << "\nlog:\n"
                                  << programLog();
    // The stopped instance's backlog may be full before the second start gets in, and then its
    // process cannot be named: the line says it does not answer either way.
    EXPECT_NE(second.err.find(") does not answer"), std::string::npos) << second.err;
    signalProcess(first.pid(), SIGCONT);
    // Still the one instance, answering again once it has worked through its backlog.
    EXPECT_TRUE(spinUntil([&] { return listenerPid() == first.pid(); }, std::chrono::seconds(30)));
    EXPECT_EQ(run({}, server.display()).exitCode, 0);
}

// A change made while the settings folder cannot be written, then an ending signal (a logout, a
// stop of the user's service, a closed terminal, Ctrl+C or Ctrl+\ in it) instead of the quit: the
// change waits in the runtime folder as it would after a quit, and the next start saves it; also
// when the main thread is stuck and the restores alone end the program.
TEST(ProgramTest, AChangeTheSettingsCouldNotSaveOutlivesAnEndingSignal) {
    if (auto why = SmallFolder::enterPrivateMounts(); !why.empty())
        SKIP_MISSING_PART() << "no private mount namespace here (" << why << ")";
    XvfbServer server;
    ASSERT_TRUE(server.start());
    StandInTray tray(server.display());
    const NoCoreFiles noCoreFiles;
    for (const auto& [signal, mainThreadStuck] : signalEndings()) {
        SCOPED_TRACE(std::string(::strsignal(signal)) + (mainThreadStuck ? ", main thread stuck" : ""));
        SmallFolder folder(paths::configDir());
        ASSERT_TRUE(folder.mounted());
        const auto file = paths::configDir() / "defaults.json";
        const auto runtime = paths::runtimeDir();
        ASSERT_TRUE(runtime);
        const auto unsaved = *runtime / "unsaved-settings.json";
        RunningProgram program({}, server.display());
        ASSERT_TRUE(program.isTheInstance());
        ASSERT_TRUE(spinUntil([&] { return std::filesystem::exists(file); }, std::chrono::seconds(30)))
            << "the start saves its sessions";

        folder.breakWith(SmallFolder::Fault::readOnly);
        // The link makes the session's transport the network before it looks for a receiver.
        const Result link = run({"lumivane://connect?transport=network&localip=127.0.0.1"}, server.display());
        EXPECT_EQ(link.exitCode, 0) << link.err;
        EXPECT_TRUE(logShows("user defaults could not be saved in " + file.string()));
        std::optional<StoppedThread> stuck;
        if (mainThreadStuck) {
            stuck.emplace(program.pid());
            ASSERT_TRUE(stuck->stopped()) << stuck->error();
        }
        ASSERT_TRUE(signalProcess(program.pid(), signal));
        ASSERT_TRUE(program.process.waitForFinished(60000));
        EXPECT_EQ(program.process.exitStatus(), QProcess::CrashExit) << "ended by the signal";
        EXPECT_TRUE(std::filesystem::exists(unsaved));

        folder.heal();
        FileUserDefaults nextStart(file, unsaved);
        EXPECT_FALSE(nextStart.unsavedReason()) << "saved at once";
        EXPECT_FALSE(std::filesystem::exists(unsaved));
        const auto stored = FileUserDefaults(file).data(PersistedSession::kDefaultsKey);
        ASSERT_TRUE(stored);
        const auto sessions = PersistedSession::decodeList(*stored);
        ASSERT_TRUE(sessions && !sessions->empty());
        EXPECT_EQ(sessions->front().transportKind, "networkLink");
    }
}

// A quit while automatic connection waits for a receiver that is not in sight, in one attempt or in
// its loop, by SIGTERM or by Ctrl+Q in the main window: the quit ends those waits and lets them
// finish before the application ends, so nothing of them is left suspended (a sanitizer build's
// leak check at exit finds nothing), nothing is dialled, and the program ends by the signal, or
// with 0 after Ctrl+Q.
TEST(ProgramTest, AQuitWhileAutomaticConnectionWaitsForItsReceiverLeavesNothingBehind) {
    // No tray: the main window shows at start, where Ctrl+Q is typed.
    XvfbServer server;
    ASSERT_TRUE(server.start());
    const NoCoreFiles noCoreFiles;
    struct Ending {
        const char* name;
        bool retry;
        bool byKeys;
    };
    const Ending endings[] = {
        {"one attempt, SIGTERM", false, false},
        {"one attempt, Ctrl+Q", false, true},
        {"the loop (--retry 1), SIGTERM", true, false},
        {"the loop (--retry 1), Ctrl+Q", true, true},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        RunningProgram program({}, server.display(), QProcess::ForwardedOutputChannel);
        ASSERT_TRUE(program.isTheInstance());
        if (ending.byKeys) {
            ASSERT_TRUE(focusMainWindow(server.display())) << "the main window took no focus";
        }
        const size_t logBefore = programLog().size();
        // An address no receiver announces: the attempt waits 6 s for the list to settle first.
        std::vector<std::string> connect{"--connect", "--receiver", "192.0.2.7", "--transport",
                                         "network",   "--localip",  "127.0.0.1"};
        if (ending.retry) connect.insert(connect.end(), {"--retry", "1"});
        const auto handed = std::chrono::steady_clock::now();
        const Result link = run(connect, server.display());
        ASSERT_EQ(link.exitCode, 0) << link.err;
        if (ending.byKeys) {
            ASSERT_TRUE(drive(server.display(), {"key", "ctrl+q"}));
        } else {
            ASSERT_TRUE(signalProcess(program.pid(), SIGTERM));
        }
        const auto asked = std::chrono::steady_clock::now();
        ASSERT_TRUE(program.process.waitForFinished(60000)) << "still running; its log:\n"
                                                            << programLog(logBefore);
        const std::string log = programLog(logBefore);
        ASSERT_LT(asked - handed, std::chrono::seconds(5)) << "the quit came after the attempt's wait";
        const std::string err = program.process.readAllStandardError().toStdString();
        EXPECT_EQ(err.find("LeakSanitizer"), std::string::npos) << err;
        if (ending.byKeys) {
            EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(program.process.exitCode(), 0);
        } else {
            EXPECT_EQ(program.process.exitStatus(), QProcess::CrashExit) << "ended by the signal";
        }
        EXPECT_EQ(occurrences(log, "[automation] connecting to"), 0u) << log;
        // The attempt ended in the quit, where it gave up before dialling, not left suspended.
        EXPECT_EQ(occurrences(log, "; not connecting"), 1u) << log;
    }
}

// FIFOs where files the start reads belong (the autostart entry, the input log, the single-instance
// lock): the start reads past them at once and the program answers a second start, instead of
// waiting for a writer. The lock's FIFO goes, and the log says so.
TEST(ProgramTest, FifosWhereItsFilesBelongDoNotHoldTheStart) {
    std::string error;
    const auto instance = QELInstanceLink::paths(&error);
    ASSERT_TRUE(instance) << error;
    const std::filesystem::path fifos[] = {XdgAutostartLoginItem::defaultFile(), KGInputDebugLog::url(),
                                           instance->lock};
    for (const auto& fifo : fifos) {
        std::filesystem::create_directories(fifo.parent_path());
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << fifo;
    }
    XvfbServer server;
    ASSERT_TRUE(server.start());
    StandInTray tray(server.display());
    RunningProgram program({}, server.display());
    const bool theInstance = program.isTheInstance();
    // Each FIFO is let go, should the program still wait on one.
    const auto letGo = [&] {
        for (const auto& fifo : fifos)
            if (const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); writer >= 0)
                ::close(writer);
    };
    if (!theInstance) letGo();
    ASSERT_TRUE(theInstance) << "the start waited on a FIFO; log:\n" << programLog();
    const Result second = run({}, server.display());
    EXPECT_EQ(second.exitCode, 0) << second.err << "\nlog:\n" << programLog();
    EXPECT_TRUE(logShows("Lumivane: removed " + instance->lock.string() + ": it was a FIFO, not a lock file"))
        << programLog();
    letGo();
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

// The scan of test-only code, on sources that define classes in the ways the tests do.
TEST(ProgramTest, TheTestOnlyClassScanFindsEveryClassOtherFilesCanReach) {
    struct Case {
        const char* what;
        std::string source;
        std::vector<std::string> mangled;
    };
    const Case cases[] = {
        {"a header's class and the one nested in it",
         "namespace lumivane {\nclass FakeThing final : public Thing {\npublic:\n    struct Key {\n        "
         "int a;\n"
         "    };\n};\n} // namespace lumivane\n",
         {"8lumivane9FakeThing", "8lumivane9FakeThing3Key"}},
        {"a nested class defined apart from its outer one",
         "namespace lumivane {\nclass FakeThing::Tap final : public PointerTap {\n};\nstruct "
         "FakeThing::State {};\n}\n",
         {"8lumivane9FakeThing3Tap", "8lumivane9FakeThing5State"}},
        {"indented, in nested and joined namespaces",
         "namespace lumivane {\n    namespace testkit {\n        struct Kit : ::testing::Test {};\n    }\n}\n"
         "namespace lumivane::testkit {\ntemplate <class T> class Holder {};\n}\n",
         {"8lumivane7testkit3Kit", "8lumivane7testkit6Holder"}},
        {"a source file's, beside a function whose braces and literals are no scope",
         "#include <x>\nnamespace lumivane {\nvoid f() {\n    const char* s = \"namespace x {\";\n"
         "    char c = '{';\n    auto r = R\"(struct Nope {)\";\n    int n = 1'000;\n    struct Local "
         "{};\n}\n"
         "// class Commented {\n/* struct Hidden { */\nclass InSource {\n    enum class Kind : int { a };\n"
         "};\n}\n",
         {"8lumivane8InSource"}},
        {"none in an anonymous namespace or at file level",
         "namespace {\nstruct Fixture {};\n}\nstruct Global {};\nnamespace lumivane {\nnamespace {\nclass "
         "Hidden {};\n}"
         "\n}\n",
         {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> mangled;
        for (const auto& found : testkit::classesDefinedIn(c.source, "case.cpp"))
            mangled.push_back(found.mangled);
        EXPECT_EQ(mangled, c.mangled) << c.what;
    }
}

TEST(ProgramTest, CarriesNoTestDouble) {
    // Every class the test-only code defines, in its headers and its source files: the fakes'
    // folder, the tests and their kits, the test receiver.
    const auto source = testkit::sourceFolder();
    const auto classes = testkit::classesDefinedUnder(
        {source / "src/platform/sim", source / "tests", source / "tools/test-receiver"});
    std::set<std::string> named;
    for (const auto& c : classes)
        named.insert(c.mangled);
    for (const char* known :
         {"8lumivane9FakeClock", "8lumivane9FakeClock3Key", "8lumivane21ScriptedViewerWindows",
          "8lumivane25ScriptedOutputMuteControl", "8lumivane7testkit10XvfbServer",
          "8lumivane12testreceiver12TestReceiver",
          // defined in source files
          "8lumivane20RecordingEventSystem3Tap", "8lumivane11servicetest14DecoyCallbacks"})
        EXPECT_TRUE(named.count(known)) << known << " was not found among the test-only classes";

    // The search finds them where they are: this test's own binary carries some.
    const std::string ownSymbols = definedSymbols(std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_TRUE(std::any_of(classes.begin(), classes.end(), [&](const TestOnlyClass& c) {
        return ownSymbols.find(c.mangled) != std::string::npos;
    })) << "no test-only class found in this test's own binary";

    const std::string symbols = definedSymbols(builtProgram("lumivane-sender"));
    ASSERT_NE(symbols.find("8lumivane"), std::string::npos) << "a program with its symbols";
    for (const auto& c : classes)
        EXPECT_EQ(symbols.find(c.mangled), std::string::npos)
            << c.name << " (" << c.file << ") is linked into the program";
}
