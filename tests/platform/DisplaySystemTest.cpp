// The arrangement the display-system stand-in keeps: order, main display, origins, mirror sets,
// modes, configuration transactions and the notices they send.
#include "platform/sim/MemoryDisplaySystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

using namespace lumivane;

namespace {

struct Notice {
    DisplayID display;
    uint32_t flags;
    bool operator==(const Notice&) const = default;
};

struct KeptDisplays : ::testing::Test {
    std::shared_ptr<MemoryDisplaySystem> displays = std::make_shared<MemoryDisplaySystem>();
    std::vector<Notice> notices;
    DisplayID main = displays->addPhysicalDisplay({{2560, 1440, 5120, 2880, 60}}, true);
    int token = displays->addReconfigurationCallback([this](DisplayID d, uint32_t f) {
        notices.push_back({d, f});
    });

    std::unique_ptr<VirtualDisplay> makeVirtual(uint32_t w = 1920, uint32_t h = 1080) {
        VirtualDisplayDescriptor d;
        d.maxPixelsWide = 2 * w;
        d.maxPixelsHigh = 2 * h;
        auto display = displays->createVirtualDisplay(d);
        if (display) display->applySettings({false, {*VirtualDisplayMode::make(w, h, 60)}});
        return display;
    }
};

} // namespace

TEST_F(KeptDisplays, AVirtualDisplayJoinsRightOfTheDesktopAndLeavesWithItsObject) {
    auto v = makeVirtual();
    ASSERT_NE(v->displayID(), 0u);
    EXPECT_EQ(displays->onlineDisplays(), (std::vector<DisplayID>{main, v->displayID()}));
    EXPECT_EQ(displays->mainDisplay(), main);
    EXPECT_EQ(displays->bounds(v->displayID()), (DisplayRect{2560, 0, 1920, 1080}));
    EXPECT_EQ(notices, (std::vector<Notice>{{v->displayID(), kDisplayBeginConfigurationFlag},
                                            {v->displayID(), kDisplayAddFlag | kDisplayEnabledFlag}}));
    const DisplayID id = v->displayID();
    notices.clear();
    v.reset();
    EXPECT_EQ(displays->onlineDisplays(), (std::vector<DisplayID>{main}));
    EXPECT_EQ(notices.back(), (Notice{id, kDisplayRemoveFlag | kDisplayDisabledFlag}));
}

TEST_F(KeptDisplays, ConfigurationAppliesOnlyOnCompleteAndAnnouncesWhatChanged) {
    auto v = makeVirtual();
    const DisplayID id = v->displayID();
    notices.clear();
    DisplayError error = 1;
    auto config = displays->beginConfiguration(&error);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->configureMirror(id, main), display_error::success);
    EXPECT_FALSE(displays->isInMirrorSet(id));
    EXPECT_EQ(config->complete(DisplayConfigureOption::forSession), display_error::success);
    EXPECT_TRUE(displays->isInMirrorSet(id));
    EXPECT_TRUE(displays->isInMirrorSet(main));
    EXPECT_EQ(displays->mirrorsDisplay(id), main);
    // A mirroring display sits on its master and draws nothing of its own.
    EXPECT_EQ(displays->bounds(id).x, 0);
    EXPECT_EQ(displays->activeDisplays(), (std::vector<DisplayID>{main}));
    EXPECT_NE(std::find(notices.begin(), notices.end(), Notice{id, kDisplayMirrorFlag}), notices.end());

    // Taking the main display out of the set ends the mirror of the display that followed it.
    config = displays->beginConfiguration(&error);
    config->configureMirror(main, kNullDirectDisplay);
    config->configureOrigin(id, -1920, 0);
    config->complete(DisplayConfigureOption::forSession);
    EXPECT_FALSE(displays->isInMirrorSet(id));
    EXPECT_EQ(displays->bounds(id), (DisplayRect{-1920, 0, 1920, 1080}));

    // A cancelled configuration changes nothing.
    config = displays->beginConfiguration(&error);
    config->configureOrigin(id, 5000, 0);
    config->cancel();
    EXPECT_EQ(config->complete(DisplayConfigureOption::forSession), display_error::illegalArgument);
    EXPECT_EQ(displays->bounds(id).x, -1920);
}

TEST_F(KeptDisplays, ModesAreSetOnlyFromTheDisplaysOwnListAndAnnounced) {
    VirtualDisplayDescriptor d;
    d.maxPixelsWide = 5120;
    d.maxPixelsHigh = 2880;
    auto v = displays->createVirtualDisplay(d);
    ASSERT_TRUE(v->applySettings({true, {*VirtualDisplayMode::make(2560, 1440, 60)}}));
    const DisplayID id = v->displayID();
    EXPECT_EQ(displays->allModes(id),
              (std::vector<DisplayMode>{{2560, 1440, 5120, 2880, 60}, {2560, 1440, 2560, 1440, 60}}));
    notices.clear();
    EXPECT_EQ(displays->setDisplayMode(id, {2560, 1440, 2560, 1440, 60}), display_error::success);
    EXPECT_EQ(displays->currentMode(id), (DisplayMode{2560, 1440, 2560, 1440, 60}));
    EXPECT_EQ(notices.back(), (Notice{id, kDisplaySetModeFlag}));
    EXPECT_EQ(displays->setDisplayMode(id, {1280, 720, 1280, 720, 60}), display_error::illegalArgument);
}

TEST_F(KeptDisplays, DescriptorsAndSettingsBeyondTheLimitsMakeNoDisplay) {
    VirtualDisplayDescriptor d;
    d.maxPixelsWide = 100000;
    d.maxPixelsHigh = 1080;
    EXPECT_FALSE(displays->createVirtualDisplay(d));
    d.maxPixelsWide = 8192;
    d.maxPixelsHigh = 8192; // each side fits, the surface does not
    EXPECT_FALSE(displays->createVirtualDisplay(d));
    d.maxPixelsWide = 1920;
    d.maxPixelsHigh = 1080;
    auto v = displays->createVirtualDisplay(d);
    ASSERT_TRUE(v);
    EXPECT_FALSE(VirtualDisplayMode::make(0, 1080, 60));
    EXPECT_FALSE(VirtualDisplayMode::make(1920, 1080, std::numeric_limits<double>::quiet_NaN()));
    // A HiDPI mode whose backing store exceeds the descriptor's pixels is refused.
    EXPECT_FALSE(v->applySettings({true, {*VirtualDisplayMode::make(1920, 1080, 60)}}));
    EXPECT_EQ(v->displayID(), 0u);
}
