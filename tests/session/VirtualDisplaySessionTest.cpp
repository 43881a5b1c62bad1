// The session's virtual display on in-memory displays: what it describes and offers, which mode
// it switches to, how it waits for the mode list, and how it ends.
#include "session/ReceiverBackedVirtualDisplaySession.h"

#include "DisplayTestKit.h"
#include "platform/UserDefaultsRecords.h"

#include <cmath>

using namespace lumivane;
using namespace std::chrono_literals;
using testkit::displayProfile;

namespace {

struct VirtualDisplayHolder : testkit::DisplayWorld {
    KGVirtualDisplayModeMemory memory{displays, &defaults};
    ReceiverBackedVirtualDisplaySession holder{displays, clock, &memory};
    KGVirtualDisplayIdentity identity{0x5000, 0x2026, "Lumivane (Mirror)"};

    bool create(const KGMonitorDisplayProfile& profile, std::optional<double> rate = std::nullopt,
                std::optional<KGVirtualDisplayModeSize> override = std::nullopt) {
        return testkit::finishOnFakeClock(holder.create(profile, rate, override, identity, "receiver:Desk"),
                                          clock)
            .value_or(false);
    }
    void remember(const KGVirtualDisplayModeMemory::Choice& choice) {
        defaults.setEncoded("kg.displayMode.20480-8230-receiver:Desk", choice);
    }
};

} // namespace

TEST_F(VirtualDisplayHolder, DescribesTheReceiversPanelAndOffersOneHiDPIMode) {
    ASSERT_TRUE(create(displayProfile(5120, 2880, 2560, 1440, true)));
    const DisplayID id = holder.displayID();
    ASSERT_NE(id, 0u);

    const auto& d = displays->descriptors().back();
    EXPECT_EQ(d.name, "Lumivane (Mirror)");
    EXPECT_EQ(d.vendorID, 0xEEEEu);
    EXPECT_EQ(d.productID, 0x5000u);
    EXPECT_EQ(d.serialNum, 0x2026u);
    EXPECT_EQ(d.serialNumber, 0x2026u);
    EXPECT_EQ(d.maxPixelsWide, 5120u);
    EXPECT_EQ(d.maxPixelsHigh, 2880u);
    EXPECT_EQ(d.whitePoint, (std::pair{0.3125, 0.3291}));
    EXPECT_EQ(d.bluePrimary, (std::pair{0.1494, 0.0557}));
    EXPECT_NEAR(d.sizeInMillimeters.first, 5120 / 218.0 * 25.4, 1e-9);

    const auto& settings = displays->appliedSettings().back();
    EXPECT_TRUE(settings.hiDPI);
    ASSERT_EQ(settings.modes.size(), 1u);
    EXPECT_EQ(settings.modes[0].width, 2560u);
    EXPECT_EQ(settings.modes[0].height, 1440u);
    EXPECT_EQ(settings.modes[0].refreshRate, 60);

    // The first attempt picks the 5120 × 2880 backing store at the requested rate.
    EXPECT_EQ(displays->currentMode(id), (DisplayMode{2560, 1440, 5120, 2880, 60}));
    EXPECT_EQ(displays->setModeCalls(), 1);
    EXPECT_EQ(holder.displayName(), "Desk iMac");
    EXPECT_EQ(holder.identityDescription(), "vendor=0xeeee product=0x5000 serial=0x2026");
    EXPECT_EQ(memory.tracked().at(id), "20480-8230-receiver:Desk");
    EXPECT_TRUE(memory.registered());
}

TEST_F(VirtualDisplayHolder, AnOverrideTooLargeForThePanelFallsBackToTheReceiversMode) {
    ASSERT_TRUE(create(displayProfile(4480, 2520, 2240, 1260, true), std::nullopt,
                       KGVirtualDisplayModeSize{2560, 1440, true}));
    EXPECT_EQ(lines("Lumivane: mode override"),
              (std::vector<std::string>{
                  "Lumivane: mode override 2560x1440 needs a 5120x2880 backing store, exceeds "
                  "panel 4480x2520; falling back to receiver profile"}));
    const auto& mode = displays->appliedSettings().back().modes.at(0);
    EXPECT_EQ(mode.width, 2240u);
    EXPECT_EQ(mode.height, 1260u);
}

TEST_F(VirtualDisplayHolder, TheRequestedRateWinsWithinHalfAHertzElseTheHighest) {
    displays->setVirtualModesOverride(
        std::vector<DisplayMode>{{2560, 1440, 2560, 1440, 48}, {2560, 1440, 2560, 1440, 60}});
    const struct {
        double requested;
        double chosen;
    } cases[] = {{60, 60}, {48, 48}, {50, 60}, {48.4, 48}};
    for (const auto& c : cases) {
        ASSERT_TRUE(create(displayProfile(2560, 1440, 2560, 1440, false), c.requested));
        EXPECT_EQ(displays->currentMode(holder.displayID())->refreshRate, c.chosen)
            << "requested " << c.requested;
    }
}

TEST_F(VirtualDisplayHolder, TheRememberedModeWinsUnlessThePresetForcesOne) {
    displays->setVirtualModesOverride(
        std::vector<DisplayMode>{{1920, 1080, 1920, 1080, 60}, {1280, 720, 2560, 1440, 60}});
    remember({1280, 720, 2560, 1440, 60});
    const auto profile = displayProfile(2560, 1440, 1920, 1080, false);
    ASSERT_TRUE(create(profile));
    EXPECT_EQ(displays->currentMode(holder.displayID()), (DisplayMode{1280, 720, 2560, 1440, 60}));
    ASSERT_TRUE(create(profile, std::nullopt, KGVirtualDisplayModeSize{1920, 1080, false}));
    EXPECT_EQ(displays->currentMode(holder.displayID()), (DisplayMode{1920, 1080, 1920, 1080, 60}));
}

TEST_F(VirtualDisplayHolder, AnEmptyModeListIsRetriedEvery50msForTwoSeconds) {
    displays->setVirtualModesDelay(300ms);
    const Nanos start = clock.uptime();
    ASSERT_TRUE(create(displayProfile(1920, 1080, 1920, 1080, false)));
    EXPECT_EQ(clock.uptime() - start, 300ms);
    EXPECT_EQ(displays->setModeCalls(), 1);

    // A list that never shows up in time is no error: the display keeps its first mode.
    displays->setVirtualModesDelay(10s);
    const Nanos again = clock.uptime();
    ASSERT_TRUE(create(displayProfile(1920, 1080, 1920, 1080, false)));
    EXPECT_EQ(clock.uptime() - again, 2s);
    EXPECT_EQ(displays->setModeCalls(), 1);
    EXPECT_NE(holder.displayID(), 0u);
}

TEST_F(VirtualDisplayHolder, DestroyEmptiesTheHolderAndForgetsTheDisplay) {
    ASSERT_TRUE(create(displayProfile(1920, 1080, 1920, 1080, false)));
    const DisplayID id = holder.displayID();
    holder.destroy();
    EXPECT_EQ(holder.displayID(), 0u);
    EXPECT_EQ(holder.displayName(), "");
    EXPECT_EQ(holder.identityDescription(), "");
    EXPECT_FALSE(memory.tracked().count(id));
    EXPECT_EQ(displays->liveVirtualDisplays(), 0u);
}

TEST_F(VirtualDisplayHolder, ATeardownDuringTheModeWaitDropsTheNewDisplay) {
    displays->setVirtualModesDelay(1s);
    clock.schedule(200ms, [&] { holder.destroy(); });
    EXPECT_FALSE(create(displayProfile(1920, 1080, 1920, 1080, false)));
    EXPECT_EQ(holder.displayID(), 0u);
    EXPECT_EQ(displays->liveVirtualDisplays(), 0u);
    EXPECT_TRUE(memory.tracked().empty());
}

// The session that owns the holder may end while the mode wait lets the main loop run.
TEST_F(VirtualDisplayHolder, AnOwnerDestroyedDuringTheModeWaitIsNotTouchedAgain) {
    displays->setVirtualModesDelay(1s);
    auto owned = std::make_unique<ReceiverBackedVirtualDisplaySession>(displays, clock, &memory);
    clock.schedule(200ms, [&] { owned.reset(); });
    EXPECT_EQ(testkit::finishOnFakeClock(owned->create(displayProfile(1920, 1080, 1920, 1080, false),
                                                       std::nullopt, std::nullopt, identity, "receiver:Desk"),
                                         clock),
              false);
    EXPECT_EQ(displays->liveVirtualDisplays(), 0u);
    EXPECT_TRUE(memory.tracked().empty());
}

TEST_F(VirtualDisplayHolder, FailuresAndOutOfRangeProfilesLeaveTheHolderEmpty) {
    ASSERT_TRUE(create(displayProfile(1920, 1080, 1920, 1080, false)));
    displays->failNext(MemoryDisplaySystem::Fault::createVirtualDisplay);
    EXPECT_FALSE(create(displayProfile(1920, 1080, 1920, 1080, false)));
    EXPECT_EQ(holder.displayID(), 0u); // the earlier display went first
    displays->failNext(MemoryDisplaySystem::Fault::applySettings);
    EXPECT_FALSE(create(displayProfile(1920, 1080, 1920, 1080, false)));

    const KGMonitorDisplayProfile bad[] = {
        displayProfile(0, 1080, 1920, 1080, false),
        displayProfile(-5120, 2880, 2560, 1440, true),
        displayProfile(int64_t{1} << 40, 2880, 2560, 1440, true),
        displayProfile(16000, 16000, 1920, 1080, false),
        displayProfile(1920, 1080, -1920, 1080, false),
        displayProfile(1920, 1080, int64_t{1} << 62, 1080, true),
        displayProfile(1920, 1080, 1920, 1080, false, std::nan("")),
    };
    for (const auto& p : bad) {
        EXPECT_FALSE(create(p)) << p.panelWidth << "x" << p.panelHeight << " mode " << p.modeWidth;
        EXPECT_EQ(displays->liveVirtualDisplays(), 0u);
    }
}

TEST(KGVirtualDisplayIdentity, Djb2HashesTheUtf8Bytes) {
    EXPECT_EQ(KGVirtualDisplayIdentity::djb2(""), 5381u);
    EXPECT_EQ(KGVirtualDisplayIdentity::djb2("a"), 177670u);
    // Wraps in 32 bits, bytes taken unsigned.
    uint32_t h = 5381;
    for (unsigned char b : std::string("receiver:Café|5120x2880"))
        h = h * 33 + b;
    EXPECT_EQ(KGVirtualDisplayIdentity::djb2("receiver:Café|5120x2880"), h);
}
