// The desktop's screen comes back to its size when a program holding RandR monitors ends by
// SIGTERM, and at the next start when it was killed outright.
#include "platform/UserDefaultsStores.h"
#include "platform/linux/RandrMonitorDisplaySystem.h"

#include "GrowableDesktop.h"
#include "testing/SelfHelper.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace lumivane;
using testkit::GrowableDesktop;

namespace {

constexpr const char* kDisplayVariable = "LUMIVANE_RANDR_HELPER_DISPLAY";
constexpr const char* kDefaultsVariable = "LUMIVANE_RANDR_HELPER_DEFAULTS";

// Starts this binary's helper on the desktop; it says "ready" once its monitor is up.
pid_t startHelper(const std::string& display, const std::string& defaultsFile) {
    return testkit::startSelfHelper("RandrMonitorRestore.HelperHoldsAMonitorUntilItEnds",
                                    {{kDisplayVariable, display}, {kDefaultsVariable, defaultsFile}});
}

} // namespace

TEST(RandrMonitorRestore, HelperHoldsAMonitorUntilItEnds) {
    const char* display = std::getenv(kDisplayVariable);
    const char* defaultsFile = std::getenv(kDefaultsVariable);
    if (!display || !defaultsFile) GTEST_SKIP() << "runs only as the helper of the restore tests";
    // Back into the test's network namespace, where its X server is reachable.
    ASSERT_TRUE(testkit::joinParentNetwork());
    FileUserDefaults defaults{std::filesystem::path(defaultsFile)};
    auto displays = std::make_shared<RandrMonitorDisplaySystem>(display, &defaults);
    ASSERT_TRUE(displays->usable()) << display;
    VirtualDisplayDescriptor d;
    d.name = "Lumivane";
    d.maxPixelsWide = 1280;
    d.maxPixelsHigh = 800;
    auto v = displays->createVirtualDisplay(d);
    ASSERT_TRUE(v && v->applySettings({false, {*VirtualDisplayMode::make(1280, 800, 60)}}));
    ASSERT_TRUE(testkit::tellParent("ready"));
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
