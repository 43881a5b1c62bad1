// Display notices in a session: the change text, what is logged, the capture-path re-check and
// the display-state line; and the registration that carries notices to the main thread.
#include "session/KGDisplayReconfiguration.h"

#include "DisplayTestKit.h"

using namespace lumivane;

namespace {
struct Reconfiguration : testkit::DisplayWorld {
    DisplayID main = displays->addPhysicalDisplay({{1920, 1080, 1920, 1080, 60}});
    DisplayID own = displays->addPhysicalDisplay({{1920, 1080, 1920, 1080, 60}});
    testkit::FakeDisplaySession session;
    Reconfiguration() { session.display = own; }
};
} // namespace

TEST(DisplayChangeFlagsText, NamesTheSetBitsInTheLogsOrder) {
    const struct {
        uint32_t flags;
        const char* text;
    } cases[] = {
        {0x8, "setMode"},
        {0x1, "beginConfiguration"},
        {0x18, "add|setMode"},
        {0, "none"},
        {0x4000, "none"},
        {0x1FFF, "add|remove|enabled|disabled|mirror|unMirror|moved|setMain|setMode|beginConfiguration|"
                 "desktopShapeChanged"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(displayChangeFlagsText(c.flags), c.text) << c.flags;
}

TEST_F(Reconfiguration, ChangesOfTheSessionsDisplayAreLoggedAndRefreshTheStateLine) {
    handleDisplayReconfiguration(session, *displays, own, kDisplaySetModeFlag);
    EXPECT_EQ(session.pathChecks, 1);
    EXPECT_EQ(session.stateText, "state of " + std::to_string(own));
    handleDisplayReconfiguration(session, *displays, own, kDisplayBeginConfigurationFlag);
    EXPECT_EQ(session.pathChecks, 1); // only the completed change counts
    EXPECT_EQ(session.stateRefreshes, 2);
    const std::string online = std::to_string(main) + "," + std::to_string(own);
    EXPECT_EQ(lines("display reconfiguration"),
              (std::vector<std::string>{"Lumivane: display reconfiguration displayID=" + std::to_string(own) +
                                            " ours=yes flags=setMode online=[" + online + "]",
                                        "Lumivane: display reconfiguration displayID=" + std::to_string(own) +
                                            " ours=yes flags=beginConfiguration online=[" + online + "]"}));
}

TEST_F(Reconfiguration, OtherDisplaysAreLoggedOnlyWithVerboseLogging) {
    handleDisplayReconfiguration(session, *displays, main, kDisplayAddFlag);
    session.display = 0; // between connections
    handleDisplayReconfiguration(session, *displays, 0, kDisplayMovedFlag);
    EXPECT_TRUE(lines("display reconfiguration").empty());
    EXPECT_EQ(session.pathChecks, 2);
    session.verbose = true;
    handleDisplayReconfiguration(session, *displays, main, kDisplayAddFlag);
    ASSERT_EQ(lines("display reconfiguration").size(), 1u);
    EXPECT_NE(lines("ours=no flags=add online=[").size(), 0u);
    EXPECT_EQ(session.stateRefreshes, 0);
}

TEST_F(Reconfiguration, TheObserverHandsNoticesToTheMainThreadWhileItLives) {
    std::vector<std::pair<DisplayID, uint32_t>> seen;
    auto observer =
        std::make_unique<KGDisplayReconfigurationObserver>(displays, [&](DisplayID d, uint32_t f) {
            seen.push_back({d, f});
        });
    EXPECT_TRUE(observer->registered());
    displays->setDisplayOnline(main, false);
    EXPECT_TRUE(seen.empty());
    deliverPosted();
    EXPECT_EQ(seen, (std::vector<std::pair<DisplayID, uint32_t>>{
                        {main, kDisplayBeginConfigurationFlag},
                        {main, kDisplayRemoveFlag | kDisplayDisabledFlag}}));
    displays->setDisplayOnline(main, true);
    observer.reset();
    deliverPosted();
    EXPECT_EQ(seen.size(), 2u);
}
