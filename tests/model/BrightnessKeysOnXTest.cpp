// The brightness keys on a real X desktop: the receiver's virtual display is a RandR monitor of
// the screen, the keys are pressed through XTest as a keyboard would, and a window of another
// client holds the keyboard focus to see which presses the desktop kept.
#include "model/QELBrightness.h"

#include "../input/XClient.h"
#include "ModelTestKit.h"
#include "platform/MacKeyCodes.h"
#include "platform/UserDefaultsStores.h"
#include "platform/linux/RandrMonitorDisplaySystem.h"
#include "platform/sim/RecordingEventSystem.h"
#include "session/KGSessionCaptureHooks.h"
#include "testing/EventLoop.h"
#include "ui/hud/QELBrightnessHUD.h"

#include <QCoreApplication>
#include <QScreen>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace lumivane {
namespace {

constexpr uint8_t kControl = 37, kShift = 50, kAlt = 64, kSuper = 133;

class FixedDisplayHooks final : public KGSessionCaptureHooks {
public:
    explicit FixedDisplayHooks(DisplayID id) : id(id) {}
    uint32_t virtualDisplayID(const KGDisplaySenderSession&) const override { return id; }
    DisplayID id;
};

struct NoHUD final : QELBrightnessHUDPort {
    bool show(double, DisplayID, const std::string&) override { return true; }
};

// A window of another client with the keyboard focus, recording the key presses it receives.
class KeyWindow {
public:
    explicit KeyWindow(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        root_ = screen->root;
        window_ = xcb_generate_id(c_);
        const uint32_t mask = XCB_EVENT_MASK_KEY_PRESS;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 400, 300, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
        xcb_map_window(c_, window_);
        xcb_flush(c_);
    }
    ~KeyWindow() { xcb_disconnect(c_); }
    uint32_t id() const { return window_; }
    // Takes one key on the root window as another program would.
    void grabKey(uint8_t key) {
        xcb_grab_key(c_, 0, root_, 0, key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    // The key codes pressed in the window so far.
    std::vector<uint8_t> presses() {
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS)
                presses_.push_back(reinterpret_cast<xcb_key_press_event_t*>(event)->detail);
            std::free(event);
        }
        return presses_;
    }

private:
    xcb_connection_t* c_;
    uint32_t root_ = 0;
    uint32_t window_ = 0;
    std::vector<uint8_t> presses_;
};

class BrightnessKeysOnX : public ::testing::Test {
protected:
    void SetUp() override {
        display = qEnvironmentVariable("DISPLAY").toStdString();
        displays = std::make_shared<RandrMonitorDisplaySystem>(display, &defaults);
        ASSERT_TRUE(displays->usable());
        previous = DisplaySystem::setCurrent(displays);
        m.f.service().addSession();
        VirtualDisplayDescriptor descriptor;
        descriptor.name = "Lumivane";
        descriptor.vendorID = QELBrightnessRules::kOwnVendorID;
        descriptor.maxPixelsWide = 1280;
        descriptor.maxPixelsHigh = 800;
        virtualDisplay = displays->createVirtualDisplay(descriptor);
        ASSERT_TRUE(virtualDisplay);
        ASSERT_TRUE(virtualDisplay->applySettings({false, {*VirtualDisplayMode::make(1280, 800, 60)}}));
        receiver = virtualDisplay->displayID();
        m.f.session(0).setCaptureHooks(std::make_shared<FixedDisplayHooks>(receiver));
        m.f.session(0).setBrightness(0.5);

        QELBrightness::Environment env;
        env.service = &m.f.service();
        env.defaults = m.f.defaults;
        env.permissions = m.permissions;
        env.displays = displays;
        env.events = pointer;
        env.hud = std::make_shared<NoHUD>();
        brightness = std::make_unique<QELBrightness>(std::move(env));
        brightness->start();
        ASSERT_TRUE(brightness->watchingKeys());
        client.focus(window.id());
    }
    void TearDown() override {
        brightness.reset();
        virtualDisplay.reset();
        DisplaySystem::setCurrent(previous);
    }

    void pointerOnReceiver(bool on) {
        const DisplayRect area = displays->bounds(on ? receiver : displays->mainDisplay());
        pointer->setPointer(EventPoint{area.x + 100, area.y + 100});
        ASSERT_TRUE(testkit::spinUntil([&] { return brightness->holdingKeys() == on; }));
    }
    void press(uint16_t macKey, std::vector<uint8_t> modifiers = {}) {
        for (uint8_t modifier : modifiers)
            client.key(modifier, true);
        const uint8_t x = *MacKeyCodes::xKeyCode(macKey);
        client.key(x, true);
        client.key(x, false);
        for (uint8_t modifier : modifiers)
            client.key(modifier, false);
    }
    double level() { return m.f.session(0).brightness(); }
    size_t windowSaw(uint16_t macKey) {
        const auto presses = window.presses();
        return static_cast<size_t>(
            std::count(presses.begin(), presses.end(), *MacKeyCodes::xKeyCode(macKey)));
    }

    testkit::ModelFixture m;
    std::string display;
    MemoryUserDefaults defaults;
    std::shared_ptr<RandrMonitorDisplaySystem> displays;
    std::shared_ptr<DisplaySystem> previous;
    std::unique_ptr<VirtualDisplay> virtualDisplay;
    DisplayID receiver = 0;
    std::unique_ptr<QELBrightness> brightness;
    // X keeps the real pointer within the screen's outputs, and a RandR monitor is not one: the
    // pointer's place comes from the stand-in, the keys from the X server.
    std::shared_ptr<RecordingEventSystem> pointer = std::make_shared<RecordingEventSystem>();
    testkit::XClient client{qEnvironmentVariable("DISPLAY").toStdString()};
    KeyWindow window{qEnvironmentVariable("DISPLAY").toStdString()};
};

TEST_F(BrightnessKeysOnX, F2OnTheReceiverStepsItAndTheDesktopNeverSeesIt) {
    pointerOnReceiver(true);
    press(QELBrightness::kF2);
    ASSERT_TRUE(testkit::spinUntil([&] { return level() == 0.5625; }));
    EXPECT_EQ(windowSaw(QELBrightness::kF2), 0u);

    press(QELBrightness::kF2, {kShift, kAlt});
    ASSERT_TRUE(testkit::spinUntil([&] { return level() == 0.578125; }));
    press(QELBrightness::kF1);
    ASSERT_TRUE(testkit::spinUntil([&] { return level() == 0.5625; }));
    EXPECT_EQ(windowSaw(QELBrightness::kF2) + windowSaw(QELBrightness::kF1), 0u);

    // Control and Super keep their meaning on the desktop.
    press(QELBrightness::kF2, {kControl});
    press(QELBrightness::kF2, {kSuper});
    ASSERT_TRUE(testkit::spinUntil([&] { return windowSaw(QELBrightness::kF2) == 2; }));
    testkit::spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(level(), 0.5625);
}

TEST_F(BrightnessKeysOnX, F2OnTheMainOutputReachesTheDesktop) {
    pointerOnReceiver(true);
    pointerOnReceiver(false);
    press(QELBrightness::kF2);
    ASSERT_TRUE(testkit::spinUntil([&] { return windowSaw(QELBrightness::kF2) == 1; }));
    testkit::spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(level(), 0.5);
}

TEST_F(BrightnessKeysOnX, AKeyAnotherClientHoldsIsAFailedWatchWithoutACrash) {
    window.grabKey(*MacKeyCodes::xKeyCode(QELBrightness::kF2));
    const DisplayRect area = displays->bounds(receiver);
    pointer->setPointer(EventPoint{area.x + 100, area.y + 100});
    constexpr const char* kTaken = "[qel] brightness keys: no key watch: another program holds F1, F2 or a "
                                   "brightness key; they stay with it";
    ASSERT_TRUE(testkit::spinUntil([&] { return m.linesWith(kTaken) == 1; }));
    testkit::spinFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(brightness->holdingKeys());
    EXPECT_TRUE(brightness->keysTakenElsewhere());
    EXPECT_EQ(m.linesWith(kTaken), 1u);
    press(QELBrightness::kF1);
    testkit::spinFor(std::chrono::milliseconds(300));
    EXPECT_EQ(level(), 0.5);
    EXPECT_EQ(windowSaw(QELBrightness::kF1), 1u); // F1 stayed the desktop's too
}

TEST_F(BrightnessKeysOnX, TheHUDShowsOnTheReceiversScreenUntilItGoes) {
    QELBrightnessHUD hud;
    // The program's screens follow the monitor once the X server has told it.
    ASSERT_TRUE(testkit::spinUntil([&] { return hud.show(0.5, receiver, "iMac brightness"); }));
    ASSERT_NE(hud.panel(), nullptr);
    const QRect frame = hud.panel()->geometry();
    EXPECT_EQ(frame.x(), 1280 + (1280 - 200) / 2);
    EXPECT_EQ(frame.y(), 800 - 140 - 200);
    EXPECT_FALSE(hud.show(0.5, receiver + 100, "iMac brightness"));
    virtualDisplay.reset();
    EXPECT_FALSE(hud.show(0.5, receiver, "iMac brightness"));
}

} // namespace
} // namespace lumivane
