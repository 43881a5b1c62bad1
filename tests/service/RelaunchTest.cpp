// The relaunch after a permission change: the shell that waits for this process to end before it
// starts the program again, and the check of the program before this process quits.
#include "ServiceTestKit.h"

#include "platform/sim/MemoryUnifiedLog.h"
#include "service/KGRelaunch.h"
#include "testing/Eventually.h"
#include "testing/TempHome.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

using namespace lumivane;
using namespace lumivane::testkit;
namespace fs = std::filesystem;

namespace {

fs::path home() {
    return fs::path(std::getenv("HOME"));
}

// A shell script at `path` that appends one line to `marker` when it runs.
void writeProgram(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
}

std::string contents(const fs::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Neighbours whose program is the test's choice and whose application end is only counted.
class ProgramNeighbours final : public KGServiceNeighbours {
public:
    explicit ProgramNeighbours(std::string program) : program_(std::move(program)) {}
    std::string programPath() const override { return program_; }
    void terminate() override { ++terminations; }
    int terminations = 0;

private:
    std::string program_;
};

} // namespace

TEST(Relaunch, TheProgramIsStartedOnceTheProcessHasGoneWhateverItsPath) {
    // A program whose path holds blanks, quotes and a command substitution, started only after the
    // process it waits for has ended.
    const auto folder = home() / "a dir 'with' \"quotes\" $(touch pwned)";
    fs::create_directories(folder);
    const auto marker = home() / "relaunched";
    const auto program = folder / "program";
    writeProgram(program, "echo started > '" + marker.string() + "'");

    QProcess waitedFor;
    waitedFor.start("/bin/sleep", {"1"});
    ASSERT_TRUE(waitedFor.waitForStarted());
    ASSERT_TRUE(KGRelaunch::schedule(static_cast<pid_t>(waitedFor.processId()), program.string()));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(marker)); // still waiting
    ASSERT_TRUE(waitedFor.waitForFinished(10000));
    EXPECT_TRUE(eventually([&] { return fs::exists(marker); }, std::chrono::seconds(20)));
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

// An instance that takes 12 s to quit (past the old 10 s limit) is still running when a second one
// would start: the new one starts only once the old one has gone.
TEST(Relaunch, AnInstanceSlowToQuitIsNotJoinedByASecondOne) {
    const auto pidFile = home() / "old.pid";
    const auto marker = home() / "starts";
    const auto program = home() / "program";
    writeProgram(program, "if /bin/kill -0 \"$(cat '" + pidFile.string() +
                              "')\" 2>/dev/null; then echo beside-the-old-one; else echo alone; fi >> '" +
                              marker.string() + "'");

    QProcess old;
    old.start("/bin/sh", {"-c", "trap '' TERM; sleep 12"});
    ASSERT_TRUE(old.waitForStarted());
    const auto pid = static_cast<pid_t>(old.processId());
    std::ofstream(pidFile) << pid;
    ASSERT_TRUE(KGRelaunch::schedule(pid, program.string()));
    ::kill(pid, SIGTERM);                    // the quit, ignored
    ASSERT_TRUE(old.waitForFinished(30000)); // reaped at once, so it is gone, not a zombie
    ASSERT_TRUE(eventually([&] { return fs::exists(marker); }, std::chrono::seconds(40)));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(contents(marker), "alone\n");
}

// When the old instance outlives the whole wait the shell starts nothing and says so.
TEST(Relaunch, AnInstanceThatOutlivesTheWaitIsNotJoinedAndTheShellSaysSo) {
    const auto marker = home() / "started";
    const auto program = home() / "program";
    writeProgram(program, "echo started > '" + marker.string() + "'");
    QProcess old;
    old.start("/bin/sleep", {"60"});
    ASSERT_TRUE(old.waitForStarted());
    const auto pid = static_cast<pid_t>(old.processId());

    QProcess shell;
    shell.start("/bin/sh", KGRelaunch::shellArguments(pid, program.string(), 3));
    ASSERT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(shell.exitCode(), 1);
    EXPECT_NE(shell.readAllStandardError().toStdString().find("[permissions] relaunch abandoned: process " +
                                                              std::to_string(pid) + " is still running"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(marker));
    old.kill();
    old.waitForFinished();
}

TEST(Relaunch, TheTargetIsTheProgramFileWithoutTheDeletedMark) {
    const auto program = home() / "lumivane";
    writeProgram(program, "true");
    const auto plain = home() / "plain";
    std::ofstream(plain) << "not a program";
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
    const struct {
        std::string path;
        std::optional<std::string> target;
    } cases[] = {
        {program.string(), program.string()},
        // After a package upgrade the running image's file is gone and the new one sits at its path.
        {program.string() + " (deleted)", program.string()},
        {(home() / "missing").string() + " (deleted)", std::nullopt},
        {home().string(), std::nullopt},
        {plain.string(), std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(KGRelaunch::relaunchTarget(c.path, &error), c.target) << c.path;
        EXPECT_EQ(error.empty(), c.target.has_value()) << c.path;
    }
}

TEST(Relaunch, WithNoProgramToStartTheServiceLogsAndKeepsRunning) {
    auto log = std::make_shared<MemoryUnifiedLog>();
    auto previous = UnifiedLog::sharedPointer();
    UnifiedLog::setShared(log);
    ServiceFixture f;
    auto neighbours = std::make_shared<ProgramNeighbours>((home() / "gone").string() + " (deleted)");
    f.otherNeighbours = neighbours;
    f.service().restartAfterPermissionChange();
    EXPECT_EQ(neighbours->terminations, 0);
    std::vector<std::string> lines;
    for (const auto& entry : log->entries({}, nullptr).value_or(std::vector<UnifiedLogEntry>{}))
        lines.push_back(entry.message);
    const std::string expected = "[permissions] unable to schedule relaunch: no executable program at '" +
                                 (home() / "gone").string() + "'";
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end());
    UnifiedLog::setShared(previous);
}
