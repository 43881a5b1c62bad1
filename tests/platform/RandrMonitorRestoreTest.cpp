// The desktop's screen comes back to its size when a program holding RandR monitors ends by
// SIGTERM, and at the next start when it was killed outright.
#include "platform/UserDefaultsStores.h"
#include "platform/linux/RandrMonitorDisplaySystem.h"

#include "GrowableDesktop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace lumivane;
using testkit::GrowableDesktop;

namespace {

constexpr const char* kDisplayVariable = "LUMIVANE_RANDR_HELPER_DISPLAY";
constexpr const char* kDefaultsVariable = "LUMIVANE_RANDR_HELPER_DEFAULTS";

// Starts this binary's helper on the desktop; it says "ready" once its monitor is up.
pid_t startHelper(const std::string& display, const std::string& defaultsFile) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    std::string filter = "--gtest_filter=RandrMonitorRestore.HelperHoldsAMonitorUntilItEnds";
    std::string self = "/proc/self/exe";
    char* argv[] = {self.data(), filter.data(), nullptr};
    const auto variable = [](const char* name, const std::string& value) {
        std::string line = name;
        line += '=';
        line += value;
        return line;
    };
    std::vector<std::string> env = {variable(kDisplayVariable, display),
                                    variable(kDefaultsVariable, defaultsFile)};
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t helper = -1;
    const int spawned = posix_spawn(&helper, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string line;
    pollfd p{fds[0], POLLIN, 0};
    while (spawned == 0 && ::poll(&p, 1, 60000) > 0) {
        char c;
        if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
        line.push_back(c);
    }
    ::close(fds[0]);
    if (spawned != 0) return -1;
    if (line != "ready") {
        ::kill(helper, SIGKILL);
        ::waitpid(helper, nullptr, 0);
        return -1;
    }
    return helper;
}

} // namespace

TEST(RandrMonitorRestore, HelperHoldsAMonitorUntilItEnds) {
    const char* display = std::getenv(kDisplayVariable);
    const char* defaultsFile = std::getenv(kDefaultsVariable);
    if (!display || !defaultsFile) GTEST_SKIP() << "runs only as the helper of the restore tests";
    // Back into the test's network namespace, where its X server is reachable (before any thread
    // that talks to the server exists).
    const int parentNet =
        ::open(("/proc/" + std::to_string(::getppid()) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(parentNet, 0);
    ASSERT_EQ(::setns(parentNet, CLONE_NEWNET), 0);
    ::close(parentNet);
    FileUserDefaults defaults{std::filesystem::path(defaultsFile)};
    auto displays = std::make_shared<RandrMonitorDisplaySystem>(display, &defaults);
    ASSERT_TRUE(displays->usable()) << display;
    VirtualDisplayDescriptor d;
    d.name = "Lumivane";
    d.maxPixelsWide = 1280;
    d.maxPixelsHigh = 800;
    auto v = displays->createVirtualDisplay(d);
    ASSERT_TRUE(v && v->applySettings({false, {*VirtualDisplayMode::make(1280, 800, 60)}}));
    ASSERT_EQ(::write(3, "ready\n", 6), 6);
    for (;;)
        ::pause();
}

TEST(RandrMonitorRestore, TheScreenComesBackAfterSigtermOrAtTheNextStartAfterAKill) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("randr-restore-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGKILL");
        GrowableDesktop desktop;
        ASSERT_TRUE(desktop.start(1280, 800));
        const auto defaultsFile = folder / ("defaults-" + std::to_string(signal) + ".json");
        const pid_t helper = startHelper(desktop.display(), defaultsFile.string());
        ASSERT_GT(helper, 0);
        ASSERT_EQ(desktop.size(), (std::pair{2560, 800}));
        ASSERT_EQ(desktop.ownMonitors().size(), 1u);

        ASSERT_EQ(::kill(helper, signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(helper, &status, 0), helper);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
        if (signal == SIGTERM) {
            EXPECT_EQ(desktop.size(), (std::pair{1280, 800}));
            EXPECT_TRUE(desktop.ownMonitors().empty());
            EXPECT_FALSE(
                FileUserDefaults(defaultsFile).contains(RandrMonitorDisplaySystem::kFormerScreenKey));
            continue;
        }
        // Killed outright: the screen stays grown until the next start puts it back.
        EXPECT_EQ(desktop.size(), (std::pair{2560, 800}));
        FileUserDefaults defaults(defaultsFile);
        ASSERT_TRUE(defaults.contains(RandrMonitorDisplaySystem::kFormerScreenKey));
        auto next = std::make_shared<RandrMonitorDisplaySystem>(desktop.display(), &defaults);
        EXPECT_EQ(desktop.size(), (std::pair{1280, 800}));
        EXPECT_TRUE(desktop.ownMonitors().empty());
        EXPECT_FALSE(defaults.contains(RandrMonitorDisplaySystem::kFormerScreenKey));
        EXPECT_EQ(next->onlineDisplays().size(), 1u);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

TEST(RandrMonitorRestore, AMonitorOfALiveProgramIsLeftAlone) {
    GrowableDesktop desktop;
    ASSERT_TRUE(desktop.start(1280, 800));
    MemoryUserDefaults firstDefaults, secondDefaults;
    auto first = std::make_shared<RandrMonitorDisplaySystem>(desktop.display(), &firstDefaults);
    VirtualDisplayDescriptor d;
    d.name = "Lumivane";
    d.maxPixelsWide = 1280;
    d.maxPixelsHigh = 800;
    auto v = first->createVirtualDisplay(d);
    ASSERT_TRUE(v->applySettings({false, {*VirtualDisplayMode::make(1280, 800, 60)}}));
    // A second start while this process still holds its monitor.
    auto second = std::make_shared<RandrMonitorDisplaySystem>(desktop.display(), &secondDefaults);
    EXPECT_EQ(desktop.ownMonitors().size(), 1u);
    EXPECT_EQ(desktop.size(), (std::pair{2560, 800}));
}
