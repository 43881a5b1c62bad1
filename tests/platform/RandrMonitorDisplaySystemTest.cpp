// Virtual displays as RandR monitors of a desktop's own X screen: the screen grows by each one, a
// window there is in its capture, and the screen comes back to its size whatever ends the program.
#include "platform/linux/RandrMonitorDisplaySystem.h"
#include "TestDisplayDescriptor.h"
#include "platform/UserDefaultsStores.h"
#include "platform/linux/CaptureArea.h"
#include "platform/linux/DisplayBackendChoice.h"
#include "platform/linux/XcbEventSystem.h"
#include "platform/linux/XcbScreenReader.h"
#include "platform/sim/MemoryUnifiedLog.h"

#include "GrowableDesktop.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace lumivane;
using testkit::GrowableDesktop;

namespace {

using testkit::displayDescriptor;

uint32_t pixelAt(XcbScreenReader& reader, int slot, int x, int y) {
    uint32_t value = 0;
    std::memcpy(&value, reader.pixels(slot) + size_t(y) * size_t(reader.stride()) + size_t(x) * 4, 4);
    return value & 0xFFFFFF;
}

struct OnDesktop : ::testing::Test {
    GrowableDesktop desktop;
    MemoryUserDefaults defaults;
    std::shared_ptr<MemoryUnifiedLog> log = std::make_shared<MemoryUnifiedLog>();
    std::shared_ptr<RandrMonitorDisplaySystem> displays;

    void SetUp() override {
        UnifiedLog::setShared(log);
        ASSERT_TRUE(desktop.start(1280, 800));
        displays = std::make_shared<RandrMonitorDisplaySystem>(desktop.display(), &defaults);
        ASSERT_TRUE(displays->usable());
    }
    void TearDown() override { UnifiedLog::setShared(nullptr); }

    std::unique_ptr<VirtualDisplay> makeVirtual(uint32_t w, uint32_t h,
                                                std::vector<VirtualDisplayMode> modes) {
        auto v = displays->createVirtualDisplay(displayDescriptor(w, h));
        if (!v || !v->applySettings({false, std::move(modes)})) return nullptr;
        return v;
    }
    bool logged(const std::string& part) const {
        for (const auto& e : log->all())
            if (e.message.find(part) != std::string::npos) return true;
        return false;
    }
};

} // namespace

TEST_F(OnDesktop, AVirtualDisplayIsAMonitorRightOfTheMainOutputUntilItGoes) {
    const DisplayID main = displays->mainDisplay();
    ASSERT_NE(main, kNullDirectDisplay);
    EXPECT_EQ(displays->bounds(main), (DisplayRect{0, 0, 1280, 800}));
    EXPECT_EQ(displays->captureDisplayName(main), desktop.display() + "@1280x800+0+0");

    auto v = makeVirtual(
        1280, 800, {*VirtualDisplayMode::make(1280, 800, 60), *VirtualDisplayMode::make(1024, 640, 60)});
    ASSERT_TRUE(v);
    const DisplayID id = v->displayID();
    ASSERT_NE(id, kNullDirectDisplay);
    EXPECT_EQ(displays->onlineDisplays(), (std::vector<DisplayID>{main, id}));
    EXPECT_EQ(displays->activeDisplays(), (std::vector<DisplayID>{main, id}));
    EXPECT_EQ(displays->bounds(id), (DisplayRect{1280, 0, 1280, 800}));
    EXPECT_EQ(desktop.size(), (std::pair{2560, 800}));
    auto monitors = desktop.ownMonitors();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].area, (ScreenRect{1280, 0, 1280, 800}));
    EXPECT_NE(monitors[0].name.find(":Lumivane"), std::string::npos);
    EXPECT_TRUE(defaults.contains(RandrMonitorDisplaySystem::kFormerScreenKey));
    // The event stand-in's screen list sees it as a screen.
    const auto screens = XcbEventSystem(desktop.display()).activeDisplayBounds();
    EXPECT_NE(std::find(screens.begin(), screens.end(), EventRect{1280, 0, 1280, 800}), screens.end());

    // A window mapped on the monitor is in its capture, at the monitor's own coordinates.
    desktop.showWindow({1300, 20, 200, 100}, 0x00FF2010);
    std::string error;
    auto reader = XcbScreenReader::open(displays->captureDisplayName(id), error);
    ASSERT_TRUE(reader) << error;
    EXPECT_EQ((std::pair{reader->width(), reader->height()}), (std::pair{1280, 800}));
    std::vector<ScreenRect> changed;
    ASSERT_TRUE(reader->read(0, changed, error)) << error;
    EXPECT_EQ(pixelAt(*reader, 0, 30, 30), 0x00FF2010u);
    EXPECT_EQ(pixelAt(*reader, 0, 219, 119), 0x00FF2010u);
    EXPECT_NE(pixelAt(*reader, 0, 221, 121), 0x00FF2010u);
    reader.reset();

    // A mode change resizes the monitor and the screen with it.
    ASSERT_EQ(displays->setDisplayMode(id, {1024, 640, 1024, 640, 60}), display_error::success);
    EXPECT_EQ(displays->bounds(id), (DisplayRect{1280, 0, 1024, 640}));
    EXPECT_EQ(desktop.size(), (std::pair{2304, 800}));
    ASSERT_EQ(desktop.ownMonitors().size(), 1u);
    EXPECT_EQ(desktop.ownMonitors()[0].area, (ScreenRect{1280, 0, 1024, 640}));
    EXPECT_EQ(displays->captureDisplayName(id), desktop.display() + "@1024x640+1280+0");

    v.reset();
    EXPECT_EQ(desktop.size(), (std::pair{1280, 800}));
    EXPECT_TRUE(desktop.ownMonitors().empty());
    EXPECT_FALSE(defaults.contains(RandrMonitorDisplaySystem::kFormerScreenKey));
    EXPECT_EQ(displays->onlineDisplays(), (std::vector<DisplayID>{main}));
}

TEST_F(OnDesktop, GrowthTheScreenCannotTakeFailsWithNothingHalfMade) {
    // 1280 + 4096 is wider than the 4096 the screen can take.
    auto v = displays->createVirtualDisplay(displayDescriptor(4096, 2160));
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->applySettings({false, {*VirtualDisplayMode::make(4096, 2160, 60)}}));
    EXPECT_EQ(v->displayID(), kNullDirectDisplay);
    EXPECT_TRUE(logged("no RandR monitor for virtual display \"Lumivane\" (4096x2160): the screen would be "
                       "5376x2160 but can grow to 4096x2160 at most"));
    EXPECT_EQ(desktop.size(), (std::pair{1280, 800}));
    EXPECT_TRUE(desktop.ownMonitors().empty());
    EXPECT_FALSE(defaults.contains(RandrMonitorDisplaySystem::kFormerScreenKey));
    EXPECT_EQ(displays->onlineDisplays().size(), 1u);

    // The next one that fits is made as usual.
    auto fits = makeVirtual(1920, 1080, {*VirtualDisplayMode::make(1920, 1080, 60)});
    ASSERT_TRUE(fits);
    EXPECT_EQ(desktop.size(), (std::pair{3200, 1080}));
}

TEST_F(OnDesktop, MirroringLaysTheMonitorOverTheMainOutputAndOriginsMoveIt) {
    const DisplayID main = displays->mainDisplay();
    auto v = makeVirtual(1280, 800, {*VirtualDisplayMode::make(1280, 800, 60)});
    ASSERT_TRUE(v);
    const DisplayID id = v->displayID();
    DisplayError error = 0;
    auto config = displays->beginConfiguration(&error);
    ASSERT_EQ(config->configureMirror(id, main), display_error::success);
    ASSERT_EQ(config->complete(DisplayConfigureOption::forSession), display_error::success);
    EXPECT_EQ(desktop.ownMonitors()[0].area, (ScreenRect{0, 0, 1280, 800}));
    EXPECT_EQ(desktop.size(), (std::pair{1280, 800}));
    EXPECT_EQ(displays->captureDisplayName(id), displays->captureDisplayName(main));

    config = displays->beginConfiguration(&error);
    config->configureMirror(id, kNullDirectDisplay);
    config->configureOrigin(id, 0, 800);
    ASSERT_EQ(config->complete(DisplayConfigureOption::forSession), display_error::success);
    EXPECT_EQ(desktop.ownMonitors()[0].area, (ScreenRect{0, 800, 1280, 800}));
    EXPECT_EQ(desktop.size(), (std::pair{1280, 1600}));
    EXPECT_EQ(displays->bounds(id), (DisplayRect{0, 800, 1280, 800}));

    // Left of the main output: the desktop's output moves right to make room.
    config = displays->beginConfiguration(&error);
    config->configureOrigin(id, -1280, 0);
    ASSERT_EQ(config->complete(DisplayConfigureOption::forSession), display_error::success);
    EXPECT_EQ(displays->bounds(id), (DisplayRect{-1280, 0, 1280, 800}));
    EXPECT_EQ(desktop.ownMonitors()[0].area, (ScreenRect{0, 0, 1280, 800}));
    EXPECT_EQ(RandrScreen(desktop.display()).outputs().front().area, (ScreenRect{1280, 0, 1280, 800}));
    EXPECT_EQ(desktop.size(), (std::pair{2560, 800}));
    // Moving the desktop's own output is refused.
    config = displays->beginConfiguration(&error);
    config->configureOrigin(main, 10, 0);
    EXPECT_EQ(config->complete(DisplayConfigureOption::forSession), display_error::cannotComplete);
    EXPECT_EQ(displays->bounds(main), (DisplayRect{0, 0, 1280, 800}));

    // Gone: the output is back in the corner of a screen of its former size.
    v.reset();
    EXPECT_EQ(RandrScreen(desktop.display()).outputs().front().area, (ScreenRect{0, 0, 1280, 800}));
    EXPECT_EQ(desktop.size(), (std::pair{1280, 800}));
}

TEST(DisplayBackendChoice, TheSwitchOrAGrowableScreenPicksRandrMonitors) {
    GrowableDesktop growable;
    ASSERT_TRUE(growable.start(1280, 800));
    testkit::XvfbServer fixed; // its largest size is the size it has
    ASSERT_TRUE(fixed.start(1280, 800));
    struct Case {
        std::string forced, display;
        DisplayBackend expected;
    } cases[] = {
        {"", "", DisplayBackend::xvfb},
        {"", fixed.display(), DisplayBackend::xvfb},
        {"", growable.display(), DisplayBackend::randrMonitors},
        {"xvfb", growable.display(), DisplayBackend::xvfb},
        {"randr", fixed.display(), DisplayBackend::randrMonitors},
        {"randr", "", DisplayBackend::xvfb},
        {"something", growable.display(), DisplayBackend::randrMonitors},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseDisplayBackend(c.forced, c.display), c.expected) << c.forced << " " << c.display;
}

TEST(CaptureArea, NamesCarryTheAreaAndMalformedOnesAreRefused) {
    EXPECT_EQ((CaptureArea{":3", ScreenRect{1280, 0, 1024, 640}}.name()), ":3@1024x640+1280+0");
    const auto parsed = CaptureArea::parse(":3@1024x640+1280+0");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->display, ":3");
    EXPECT_EQ(parsed->area, (ScreenRect{1280, 0, 1024, 640}));
    EXPECT_FALSE(CaptureArea::parse(":3")->area);
    for (const char* bad : {":3@", ":3@1024x640", ":3@1024x640+1+", ":3@0x640+0+0", ":3@1024x640+-1+0",
                            ":3@1024x640+0+0junk", ":3@99999x1+0+0", ":3@30000x1+30000+0"})
        EXPECT_FALSE(CaptureArea::parse(bad)) << bad;
}
