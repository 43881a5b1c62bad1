// The brightness keys and URL action over a service with two sessions whose virtual displays live
// in an in-memory display system, a pointer the test moves, a recording key grab and HUD.
#include "model/QELBrightness.h"

#include "ModelTestKit.h"
#include "platform/UnifiedLog.h"
#include "platform/sim/MemoryDisplaySystem.h"
#include "platform/sim/RecordingEventSystem.h"
#include "session/KGSessionCaptureHooks.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace lumivane {
namespace {

using namespace std::chrono_literals;
using Key = QELBrightnessRules::Key;

class FixedDisplayHooks final : public KGSessionCaptureHooks {
public:
    explicit FixedDisplayHooks(DisplayID id) : id(id) {}
    uint32_t virtualDisplayID(const KGDisplaySenderSession&) const override { return id; }
    DisplayID id;
};

struct RecordingGrab final : KeyGrab {
    struct State {
        int grabs = 0;
        bool refuse = false;
        bool holding = false;
    };
    explicit RecordingGrab(std::shared_ptr<State> state) : state(std::move(state)) {}
    ~RecordingGrab() override { release(); }
    bool grab(const std::vector<uint16_t>& codes) override {
        ++state->grabs;
        EXPECT_EQ(codes, (std::vector<uint16_t>{120, 122, 144, 145}));
        state->holding = !state->refuse;
        return state->holding;
    }
    void release() override { state->holding = false; }
    bool holding() const override { return state->holding; }
    std::shared_ptr<State> state;
};

struct RecordingHUD final : QELBrightnessHUDPort {
    struct Shown {
        double level;
        DisplayID display;
        std::string label;
        bool operator==(const Shown&) const = default;
    };
    bool show(double level, DisplayID display, const std::string& label) override {
        if (!screens.contains(display)) return false;
        shown.push_back({level, display, label});
        return true;
    }
    std::set<DisplayID> screens;
    std::vector<Shown> shown;
};

class Brightness : public ::testing::Test {
protected:
    void SetUp() override {
        m.f.service().setLanguage(KGDisplaySenderLanguage::english);
        main = displays->addPhysicalDisplay({{1280, 800, 1280, 800, 60}}, false, true);
        for (int i = 0; i < 2; ++i) {
            m.f.service().addSession();
            VirtualDisplayDescriptor descriptor;
            descriptor.name = "Lumivane";
            descriptor.vendorID = QELBrightnessRules::kOwnVendorID;
            descriptor.maxPixelsWide = 1920;
            descriptor.maxPixelsHigh = 1080;
            auto display = displays->createVirtualDisplay(descriptor);
            ASSERT_TRUE(display);
            ASSERT_TRUE(display->applySettings({false, {*VirtualDisplayMode::make(1920, 1080, 60)}}));
            virtuals.push_back(std::move(display));
        }
        m.f.clock.advance(1s); // the displays come online
    }
    void TearDown() override { brightness.reset(); }

    QELBrightness& make(bool start = true) {
        QELBrightness::Environment env;
        env.service = &m.f.service();
        env.clock = &m.f.clock;
        env.defaults = m.f.defaults;
        env.permissions = m.permissions;
        env.displays = displays;
        env.events = events;
        env.hud = hud;
        env.makeKeyGrab =
            [this](std::function<void(const GrabbedKeyEvent&)> onEvent) -> std::unique_ptr<KeyGrab> {
            deliver = std::move(onEvent);
            if (!grabAvailable) return nullptr;
            return std::make_unique<RecordingGrab>(grab);
        };
        brightness = std::make_unique<QELBrightness>(std::move(env));
        if (start) brightness->start();
        return *brightness;
    }
    // Gives session i its virtual display (online in the display system).
    DisplayID attach(size_t i) {
        const DisplayID id = virtuals[i]->displayID();
        m.f.session(i).setCaptureHooks(std::make_shared<FixedDisplayHooks>(id));
        hud->screens.insert(id);
        return id;
    }
    void pointerOn(DisplayID display) {
        const DisplayRect area = displays->bounds(display);
        events->setPointer(EventPoint{area.x + 10, area.y + 10});
        m.f.clock.advance(QELBrightness::kPointerPollInterval);
    }
    void key(uint16_t code, bool down, uint64_t flags = 0) {
        ASSERT_TRUE(deliver);
        deliver(GrabbedKeyEvent{code, down, flags});
    }
    void tap(uint16_t code, uint64_t flags = 0) {
        key(code, true, flags);
        key(code, false, flags);
        testkit::ModelFixture::turn();
    }

    testkit::ModelFixture m;
    std::shared_ptr<MemoryDisplaySystem> displays = std::make_shared<MemoryDisplaySystem>(m.f.clock);
    std::shared_ptr<RecordingEventSystem> events = std::make_shared<RecordingEventSystem>();
    std::shared_ptr<RecordingHUD> hud = std::make_shared<RecordingHUD>();
    std::shared_ptr<RecordingGrab::State> grab = std::make_shared<RecordingGrab::State>();
    bool grabAvailable = true;
    std::function<void(const GrabbedKeyEvent&)> deliver;
    DisplayID main = 0;
    std::vector<std::unique_ptr<VirtualDisplay>> virtuals;
    std::unique_ptr<QELBrightness> brightness;
};

TEST_F(Brightness, KeysStateFollowsTheChoiceAndThePermission) {
    struct Case {
        std::optional<bool> stored;
        bool granted;
        QELBrightness::KeysState expected;
    };
    using S = QELBrightness::KeysState;
    for (const Case& c :
         {Case{std::nullopt, true, S::on}, Case{std::nullopt, false, S::off}, Case{false, true, S::off},
          Case{false, false, S::off}, Case{true, true, S::on}, Case{true, false, S::needsPermission}}) {
        if (c.stored)
            m.f.defaults->setBool(QELBrightness::kKeysChoiceKey, *c.stored);
        else
            m.f.defaults->remove(QELBrightness::kKeysChoiceKey);
        m.permissions->setOverride(Permissions::Kind::accessibility, c.granted);
        EXPECT_EQ(make(false).keysState(), c.expected)
            << (c.stored ? (*c.stored ? "true" : "false") : "absent") << " " << c.granted;
    }
}

TEST_F(Brightness, KeysAreTakenOnlyWhileThePointerIsOnAReceiversDisplay) {
    const DisplayID receiver = attach(0);
    auto& b = make();
    EXPECT_TRUE(b.watchingKeys());
    EXPECT_EQ(m.linesWith("[qel] brightness keys: watching F1/F2 and the brightness keys"), 1u);
    pointerOn(main);
    EXPECT_FALSE(b.holdingKeys());
    pointerOn(receiver);
    EXPECT_TRUE(b.holdingKeys());
    pointerOn(main);
    EXPECT_FALSE(b.holdingKeys());

    // A taken key keeps the grab until its release, wherever the pointer went meanwhile.
    pointerOn(receiver);
    key(122, true);
    pointerOn(main);
    EXPECT_TRUE(b.holdingKeys());
    key(122, false);
    EXPECT_FALSE(b.holdingKeys());

    // A mirrored virtual display takes no key.
    DisplayError error = 0;
    auto configuration = displays->beginConfiguration(&error);
    ASSERT_TRUE(configuration);
    ASSERT_EQ(configuration->configureMirror(receiver, main), display_error::success);
    ASSERT_EQ(configuration->complete(DisplayConfigureOption::forSession), display_error::success);
    pointerOn(receiver);
    EXPECT_FALSE(b.holdingKeys());
}

TEST_F(Brightness, WatchEndsWithTheLastDisplayAndWithTheChoice) {
    attach(0);
    auto& b = make();
    pointerOn(virtuals[0]->displayID());
    ASSERT_TRUE(b.holdingKeys());
    b.setKeysEnabled(false);
    EXPECT_FALSE(b.watchingKeys());
    EXPECT_FALSE(grab->holding);
    EXPECT_EQ(m.f.defaults->boolValue(QELBrightness::kKeysChoiceKey), false);
    EXPECT_EQ(m.linesWith("[qel] brightness keys: stopped watching"), 1u);
    b.setKeysEnabled(true);
    EXPECT_TRUE(b.watchingKeys());

    virtuals[0].reset(); // the display goes away
    b.update();
    EXPECT_FALSE(b.watchingKeys());
    EXPECT_FALSE(grab->holding);
}

TEST_F(Brightness, NoWatchWithoutADisplayOrWithoutPermission) {
    auto& b = make();
    EXPECT_FALSE(b.watchingKeys()); // no session has a display
    attach(0);
    m.permissions->setOverride(Permissions::Kind::accessibility, false);
    b.update();
    EXPECT_EQ(b.keysState(), QELBrightness::KeysState::off);
    EXPECT_FALSE(b.watchingKeys());
}

TEST_F(Brightness, KeysStepTheReceiverUnderThePointer) {
    const DisplayID first = attach(0);
    const DisplayID second = attach(1);
    m.f.session(0).setBrightness(0.5);
    m.f.session(1).setBrightness(0.5);
    make();
    pointerOn(second);
    tap(QELBrightness::kF2);
    EXPECT_DOUBLE_EQ(m.f.session(1).brightness(), 0.5625);
    EXPECT_DOUBLE_EQ(m.f.session(0).brightness(), 0.5);
    tap(QELBrightness::kF1, EventFlags::shift | EventFlags::option);
    EXPECT_DOUBLE_EQ(m.f.session(1).brightness(), 0.546875);
    tap(QELBrightness::kF2, EventFlags::shift); // Shift alone is a coarse step
    EXPECT_DOUBLE_EQ(m.f.session(1).brightness(), 0.5625);
    // Held modifiers that are never grabbed: nothing happens even if such a press arrives.
    tap(QELBrightness::kF2, EventFlags::control);
    tap(QELBrightness::kF2, EventFlags::command);
    EXPECT_DOUBLE_EQ(m.f.session(1).brightness(), 0.5625);
    EXPECT_EQ(hud->shown, (std::vector<RecordingHUD::Shown>{{0.5625, second, "iMac brightness"},
                                                            {0.546875, second, "iMac brightness"},
                                                            {0.5625, second, "iMac brightness"}}));

    // The brightness keys wait a moment, then step.
    pointerOn(first);
    key(QELBrightness::kBrightnessUp, true);
    key(QELBrightness::kBrightnessUp, false);
    testkit::ModelFixture::turn();
    EXPECT_DOUBLE_EQ(m.f.session(0).brightness(), 0.5);
    m.f.clock.advance(QELBrightness::kKeyDownDelay);
    EXPECT_DOUBLE_EQ(m.f.session(0).brightness(), 0.5625);
    key(QELBrightness::kBrightnessDown, true);
    m.f.clock.advance(QELBrightness::kKeyDownDelay);
    EXPECT_DOUBLE_EQ(m.f.session(0).brightness(), 0.5);
}

TEST_F(Brightness, AtTheEndsOnlyTheHUDShows) {
    const DisplayID receiver = attach(0);
    m.f.session(0).setBrightness(1.0);
    make();
    pointerOn(receiver);
    tap(QELBrightness::kF2);
    EXPECT_DOUBLE_EQ(m.f.session(0).brightness(), 1.0);
    ASSERT_EQ(hud->shown.size(), 1u);
    EXPECT_DOUBLE_EQ(hud->shown[0].level, 1.0);
}

TEST_F(Brightness, HUDLabelFollowsTheLanguageAndAMissingScreenIsLogged) {
    const DisplayID receiver = attach(0);
    m.f.service().setLanguage(KGDisplaySenderLanguage::chinese);
    make();
    pointerOn(receiver);
    tap(QELBrightness::kF1);
    ASSERT_EQ(hud->shown.size(), 1u);
    EXPECT_EQ(hud->shown[0].label, "iMac 亮度");
    hud->screens.clear();
    tap(QELBrightness::kF1);
    EXPECT_DOUBLE_EQ(m.f.session(0).brightness(), 0.875); // still changed
    EXPECT_EQ(m.linesWith("[qel] brightness HUD: display " + std::to_string(receiver) +
                          " is not among this computer's screens"),
              1u);
}

TEST_F(Brightness, ARefusedGrabIsLoggedSaidAndTriedAgainAtTheNextVisit) {
    constexpr const char* kTaken = "[qel] brightness keys: no key watch: another program holds F1, F2 or a "
                                   "brightness key; they stay with it";
    const DisplayID receiver = attach(0);
    grab->refuse = true;
    auto& b = make();
    pointerOn(receiver);
    pointerOn(receiver);
    EXPECT_FALSE(b.holdingKeys());
    EXPECT_EQ(grab->grabs, 1); // tried once while the pointer stays
    EXPECT_TRUE(b.keysTakenElsewhere());
    pointerOn(main);
    pointerOn(receiver);
    EXPECT_EQ(grab->grabs, 2);
    EXPECT_TRUE(b.keysTakenElsewhere()); // still said while the pointer is elsewhere
    EXPECT_EQ(m.linesWith(kTaken), 1u) << "said once, not at every visit";
    grab->refuse = false;
    pointerOn(main);
    pointerOn(receiver);
    EXPECT_TRUE(b.holdingKeys());
    EXPECT_FALSE(b.keysTakenElsewhere());
    EXPECT_EQ(b.keysState(), QELBrightness::KeysState::on);
}

// Where no program may take keys (Wayland: no X display) the keys are unavailable from the start,
// whatever the choice, and nothing is watched.
TEST_F(Brightness, WithoutAWayToTakeKeysTheyAreUnavailableFromTheStart) {
    constexpr const char* kNoKeys = "[qel] brightness keys: no key watch: this desktop lets no program take "
                                    "keys (no X display); they stay with this computer";
    attach(0);
    grabAvailable = false;
    m.f.defaults->setBool(QELBrightness::kKeysChoiceKey, true);
    auto& b = make(false);
    EXPECT_EQ(b.keysState(), QELBrightness::KeysState::on); // not asked yet
    b.start();
    EXPECT_EQ(b.keysState(), QELBrightness::KeysState::unavailable);
    EXPECT_FALSE(b.watchingKeys());
    b.setKeysEnabled(false);
    b.setKeysEnabled(true);
    EXPECT_EQ(b.keysState(), QELBrightness::KeysState::unavailable);
    EXPECT_FALSE(b.watchingKeys());
    EXPECT_EQ(m.linesWith(kNoKeys), 1u) << m.dump();
}

TEST_F(Brightness, PermissionPollEndsWhenGrantedOrAfterThreeMinutes) {
    attach(0);
    m.permissions->setOverride(Permissions::Kind::accessibility, false);
    auto& b = make();
    b.setKeysEnabled(true);
    EXPECT_EQ(b.keysState(), QELBrightness::KeysState::needsPermission);
    EXPECT_TRUE(b.permissionPollRunning());
    m.f.clock.advance(3s);
    m.permissions->setOverride(Permissions::Kind::accessibility, true);
    m.f.clock.advance(1s);
    EXPECT_TRUE(b.watchingKeys());
    EXPECT_FALSE(b.permissionPollRunning());

    m.permissions->setOverride(Permissions::Kind::accessibility, false);
    b.openAccessibilitySettings();
    m.f.clock.advance(179s);
    EXPECT_TRUE(b.permissionPollRunning());
    EXPECT_FALSE(b.watchingKeys()); // the withdrawn permission was noticed
    m.f.clock.advance(1s);
    EXPECT_FALSE(b.permissionPollRunning());
}

TEST_F(Brightness, URLActionTargetsAndLogLines) {
    const DisplayID first = attach(0);
    attach(1);
    m.f.session(0).setBrightness(0.5);
    m.f.session(1).setBrightness(0.5);
    auto& b = make();

    b.handleURL({{"step", "-2"}, {"display", std::to_string(first)}});
    EXPECT_DOUBLE_EQ(m.f.session(0).brightness(), 0.375);
    EXPECT_DOUBLE_EQ(m.f.session(1).brightness(), 0.5);
    EXPECT_TRUE(hud->shown.empty()); // on the next turn
    testkit::ModelFixture::turn();
    EXPECT_EQ(hud->shown, (std::vector<RecordingHUD::Shown>{{0.375, first, "iMac brightness"}}));

    b.handleURL({{"level", "40"}, {"display", "+" + std::to_string(first)}});
    EXPECT_DOUBLE_EQ(m.f.session(0).brightness(), 0.4);
    testkit::ModelFixture::turn();
    EXPECT_EQ(hud->shown.size(), 1u); // a level shows no HUD

    for (const std::string& bad : {std::string(" 77"), std::string("99"), std::string("-1"), std::string("x"),
                                   std::string("4294967296")}) {
        b.handleURL({{"level", "10"}, {"display", bad}});
        EXPECT_EQ(m.linesWith("[qel] brightness URL: no iMac on display " + bad), 1u) << bad;
    }
    b.handleURL({{"level", "40"}, {"step", "1"}, {"display", std::to_string(first)}});
    EXPECT_DOUBLE_EQ(m.f.session(0).brightness(), 0.4);
    b.handleURL({{"step", "0"}});
    EXPECT_EQ(m.linesWith("[qel] brightness URL: expected level=0…100 or step=+1/-1"), 1u);
    // Neither session is connected.
    b.handleURL({{"level", "40"}});
    EXPECT_EQ(m.linesWith("[qel] brightness URL: no iMac connected"), 1u);
    EXPECT_DOUBLE_EQ(m.f.session(1).brightness(), 0.5);
}

TEST_F(Brightness, AnOutsideDisplayValueReachesTheLogCutAndEscaped) {
    attach(0);
    auto& b = make();
    std::string display(30000, '7');
    display += "\x1b[2J";
    b.handleURL({{"level", "10"}, {"display", display}});
    EXPECT_EQ(m.linesWith("[qel] brightness URL: no iMac on display " + logSafeField(display)), 1u)
        << m.dump();
    for (const auto& entry : m.log->all())
        EXPECT_LT(entry.message.size(), 1024u);
}

TEST_F(Brightness, URLStepOnAReceiverWithoutADisplayShowsNoHUD) {
    m.f.session(0).setCaptureHooks(std::make_shared<FixedDisplayHooks>(0));
    auto& b = make();
    b.handleURL({{"step", "1"}, {"display", "0"}});
    EXPECT_EQ(m.linesWith("[qel] brightness URL: no iMac on display 0"), 1u);
}

TEST_F(Brightness, TheAutomationsBrightnessActionReachesIt) {
    const DisplayID first = attach(0);
    make();
    auto& automation = m.f.service().automation();
    ASSERT_TRUE(automation.brightnessHandler());
    automation.brightnessHandler()({{"step", "-1"}, {"display", std::to_string(first)}});
    EXPECT_DOUBLE_EQ(m.f.session(0).brightness(), 0.9375);
    brightness.reset();
    EXPECT_FALSE(automation.brightnessHandler());
}

} // namespace
} // namespace lumivane
