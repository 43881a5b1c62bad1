// The test harness itself: private network, temporary HOME, Xvfb, private message buses.
#include "platform/Paths.h"

#include "testing/EventLoop.h"
#include "testing/MissingPart.h"
#include "testing/PrivateBus.h"
#include "testing/PrivateNetwork.h"
#include "testing/ScopedEnvironment.h"
#include "testing/SelfHelper.h"
#include "testing/TempHome.h"
#include "testing/TiedChild.h"
#include "testing/XorgDummyServer.h"
#include "testing/XvfbServer.h"

#include <arpa/inet.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace lumivane;

namespace {
// An X server listens on the abstract socket of its display in the test's network namespace.
bool acceptsClients(const std::string& display) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string name = "/tmp/.X11-unix/X" + display.substr(1);
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0;
    ::close(fd);
    return ok;
}

constexpr const char* kBusHelper = "LUMIVANE_PRIVATE_BUS_HELPER";

bool inside(const std::filesystem::path& folder, const std::string& path) {
    return path.starts_with(folder.string() + "/");
}

// The arguments a process was started with.
std::vector<std::string> commandLine(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(file, argument, '\0');)
        arguments.push_back(argument);
    return arguments;
}

void withoutASoundServer() {
    SKIP_MISSING_PART() << "no sound server here";
}
} // namespace

TEST(Harness, WhereEveryCaseMustRunAMissingPartFailsTheCase) {
    const char* before = std::getenv("LUMIVANE_CI");
    const std::string kept = before ? before : "";
    ::setenv("LUMIVANE_CI", "1", 1);
    EXPECT_FATAL_FAILURE(withoutASoundServer(), "no sound server here");
    if (before)
        ::setenv("LUMIVANE_CI", kept.c_str(), 1);
    else
        ::unsetenv("LUMIVANE_CI");
}

TEST(Harness, TheProductPortIsFreeInTheTestsOwnNetwork) {
    if (!testkit::hasPrivateNetwork()) SKIP_MISSING_PART() << "no private network namespace on this machine";
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(54321);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

TEST(Harness, EveryTestHasItsOwnHome) {
    auto home = paths::homeDir().string();
    EXPECT_NE(home.find("lumivane-home-"), std::string::npos);
    EXPECT_EQ(paths::logsDir(), paths::homeDir() / ".local/state/Lumivane/Logs");
    EXPECT_EQ(paths::keychainDir(), paths::homeDir() / ".local/share/Lumivane/keychain");
}

TEST(Harness, XvfbServerStartsOnAFreeDisplayAndStops) {
    testkit::XvfbServer a, b;
    ASSERT_TRUE(a.start(640, 480));
    ASSERT_TRUE(b.start(320, 200));
    EXPECT_NE(a.display(), b.display());
    EXPECT_TRUE(acceptsClients(a.display()));
    EXPECT_TRUE(acceptsClients(b.display()));
    a.stop();
    EXPECT_FALSE(a.running());
}

TEST(Harness, HelperHoldsAPrivateBusUntilItIsKilled) {
    const char* file = std::getenv(kBusHelper);
    if (!file) GTEST_SKIP() << "runs only as the helper of the private bus's end";
    testkit::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    std::ofstream(file) << bus.pid() << "\n";
    ASSERT_TRUE(testkit::tellParent("ready"));
    for (;;)
        ::pause();
}

// A case that passes leaves no bus socket behind: the socket lies in TMPDIR, and goes with the bus.
TEST(Harness, APrivateBusLeavesNothingBehind) {
    const testkit::TempDir tmp;
    testkit::ScopedEnvironment ownTmp("TMPDIR", tmp.path().string());
    std::string socket;
    pid_t daemon = -1;
    {
        testkit::PrivateBus bus;
        const std::string address = bus.address().toStdString();
        if (address.empty()) SKIP_MISSING_PART() << "no dbus-daemon here";
        daemon = bus.pid();
        const std::string prefix = "unix:path=";
        ASSERT_TRUE(address.starts_with(prefix)) << address;
        socket = address.substr(prefix.size(), address.find(',') - prefix.size());
        EXPECT_TRUE(inside(tmp.path(), socket)) << address;
        EXPECT_TRUE(std::filesystem::is_socket(socket)) << socket;
    }
    EXPECT_TRUE(testkit::ended(daemon));
    EXPECT_FALSE(std::filesystem::exists(socket)) << socket;
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

// An Xorg server's configuration and log lie in TMPDIR, and go with the server.
TEST(Harness, AnXorgServersFilesLieInTmpdirAndGoWithIt) {
    if (!testkit::XorgDummyServer::installed()) SKIP_MISSING_PART() << "no Xorg with the dummy driver";
    const testkit::TempDir tmp;
    testkit::ScopedEnvironment ownTmp("TMPDIR", tmp.path().string());
    {
        testkit::XorgDummyServer server;
        ASSERT_TRUE(server.start(640, 480));
        const auto arguments = commandLine(server.pid());
        const auto config = std::find(arguments.begin(), arguments.end(), "-config");
        ASSERT_NE(config, arguments.end());
        ASSERT_NE(config + 1, arguments.end());
        EXPECT_TRUE(inside(tmp.path(), *(config + 1))) << *(config + 1);
    }
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

// A test that crashes or runs out of time takes its private bus with it.
TEST(Harness, APrivateBusEndsWithTheTestProcess) {
    const auto dir = testkit::makeTempFolder("lumivane-bus-end-");
    ASSERT_FALSE(dir.empty());
    const std::string file = (dir / "pid").string();
    const pid_t helper =
        testkit::startSelfHelper("Harness.HelperHoldsAPrivateBusUntilItIsKilled", {{kBusHelper, file}});
    ASSERT_GT(helper, 0);
    pid_t daemon = -1;
    std::ifstream(file) >> daemon;
    std::filesystem::remove_all(dir);
    ASSERT_GT(daemon, 0);
    EXPECT_FALSE(testkit::ended(daemon));

    ::kill(helper, SIGKILL);
    ::waitpid(helper, nullptr, 0);
    EXPECT_TRUE(testkit::spinUntil([&] { return testkit::ended(daemon); }));
    // Left running by a failure, it would outlive this test too.
    if (!testkit::ended(daemon)) ::kill(daemon, SIGKILL);
}
