// The start of a test's tied child: it returns once the child runs its program, or says why it
// cannot, and until its exec the child runs none of the test's signal handlers and inherits only
// its standard descriptors.
#include "testing/TiedProcess.h"
#include "testing/Eventually.h"
#include "testing/StartedInTheBackground.h"
#include "testing/TempHome.h"
#include "testing/TiedChild.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace lumivane::testkit {
namespace {

std::string nameOf(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

std::set<int> descriptorsOf(pid_t pid) {
    std::set<int> open;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
        open.insert(std::stoi(entry.path().filename().string()));
    return open;
}

// Past its loader, whose own descriptors come and go: the child waits in its sleep.
bool sleeping(pid_t pid) {
    std::ifstream current("/proc/" + std::to_string(pid) + "/syscall");
    long call = -1;
    current >> call;
    return call == SYS_clock_nanosleep || call == SYS_nanosleep;
}

// Where the test's SIGTERM handler writes, should it ever run.
int handlerRan = -1;

void noteTermination(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(handlerRan, &byte, 1);
}

// A test reads what its child runs as soon as the start returns, as a watch by process name does.
TEST(TiedProcess, ItsStartReturnsOnceTheChildRunsTheProgram) {
    for (int start = 0; start < 50; ++start) {
        TiedProcess child;
        ASSERT_TRUE(child.start({"sleep", "30"})) << child.failure();
        ASSERT_EQ(nameOf(child.pid()), "sleep") << "start " << start;
    }
}

TEST(TiedProcess, TheProgramTakesNoSignalHandlingAndNoDescriptorOfTheTest) {
    const int leaked = ::open("/dev/null", O_RDONLY); // without FD_CLOEXEC
    ASSERT_GE(leaked, 3);
    TiedProcess child;
    bool started = false;
    {
        const StartedInTheBackground background{SIGHUP, SIGINT, SIGQUIT, SIGUSR1};
        started = child.start({"sleep", "30"});
    }
    ::close(leaked);
    ASSERT_TRUE(started) << child.failure();
    EXPECT_EQ(signalSet(child.pid(), "SigIgn"), 0u);
    EXPECT_EQ(signalSet(child.pid(), "SigBlk"), 0u);
    ASSERT_TRUE(eventually([&] { return sleeping(child.pid()); }));
    for (const int fd : descriptorsOf(child.pid()))
        EXPECT_LT(fd, 3) << "the child holds the test's descriptor " << fd;
}

// A SIGTERM that comes between the child's fork and its exec, as one from outside may.
TEST(TiedProcess, ASignalBeforeTheExecEndsTheChildAndRunsNoHandlerOfTheTest) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    handlerRan = fds[1];
    struct sigaction note {};
    note.sa_handler = noteTermination;
    sigemptyset(&note.sa_mask);
    struct sigaction former {};
    ASSERT_EQ(::sigaction(SIGTERM, &note, &former), 0);
    std::string reason;
    // A system call of its own: no sanitizer's wrapper of kill() runs in the child.
    pid_t child =
        spawnTied({"sleep", "30"}, reason, [] { return ::syscall(SYS_kill, ::getpid(), SIGTERM) == 0; });
    ::sigaction(SIGTERM, &former, nullptr);

    // Whether its start said so or not, the child ended by the signal.
    if (child > 0) {
        const auto end = waitForExit(child, std::chrono::seconds(10));
        EXPECT_EQ(end, -1) << "not ended by the signal";
        if (end) child = -1; // reaped
    }
    char byte = 0;
    EXPECT_EQ(::read(fds[0], &byte, 1), -1) << "the test's handler ran in the child";
    endChild(child, std::chrono::seconds(1));
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(TiedProcess, AStartThatCannotRunSaysWhy) {
    const TempDir folder;
    const auto script = folder.path() / "no-interpreter";
    std::ofstream(script) << "#!/no/such/interpreter\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    TiedProcess::Options noInput;
    noInput.inputFile = (folder.path() / "missing").string();
    const std::string missing = std::strerror(ENOENT);
    const struct {
        const char* what;
        std::vector<std::string> argv;
        TiedProcess::Options options;
        std::string says;
    } cases[] = {
        {"its interpreter is missing",
         {script.string()},
         {},
         script.string() + " could not be run: " + missing},
        {"its input is missing",
         {"sleep", "30"},
         noInput,
         "sleep could not be prepared for its start: " + missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TiedProcess child;
        EXPECT_FALSE(child.start(c.argv, c.options));
        EXPECT_EQ(child.failure(), c.says);
        EXPECT_EQ(child.pid(), -1);
    }
}

} // namespace
} // namespace lumivane::testkit
