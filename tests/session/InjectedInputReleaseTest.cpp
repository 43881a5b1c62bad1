// Keys and buttons the receiver pressed on a real X display are let go whichever way its control
// ends (the server would otherwise repeat the key and keep the button down), and the receiver's
// space switch lets go of its modifier before it asks the window manager for the next desktop.
#include "../platform/FakeDesktopManager.h"
#include "../platform/XTestWatcher.h"
#include "NetTestSupport.h"
#include "SessionTestKit.h"
#include "platform/MacKeyCodes.h"
#include "platform/Permissions.h"
#include "platform/linux/XcbEventSystem.h"
#include "platform/sim/GrantedPermissions.h"
#include "session/KGSessionInputSoundHooks.h"
#include "testing/MissingPart.h"
#include "testing/PrivateNetwork.h"
#include "testing/XvfbServer.h"

using namespace lumivane;
using namespace lumivane::sessiontest;

namespace {

struct Held {
    const char* name;
    const char* kind;
    std::optional<uint16_t> keyCode;
    uint16_t buttonMask; // of the pointer, for a button
};
const Held kHeld[] = {
    {"KeyA", "keyDown", 0, 0},
    {"LeftButton", "leftDown", std::nullopt, 0x100},
    {"RightButton", "rightDown", std::nullopt, 0x400},
    {"OtherButton", "otherDown", std::nullopt, 0x200},
    {"Shift", "keyDown", 56, 0},
    {"RightOption", "keyDown", 61, 0},
};

enum class Ending { fullStop, routeLoss, roleOff, deactivate };
const char* endingName(Ending e) {
    switch (e) {
    case Ending::fullStop:
        return "FullStop";
    case Ending::routeLoss:
        return "RouteLoss";
    case Ending::roleOff:
        return "RoleOff";
    case Ending::deactivate:
        return "Deactivate";
    }
    return "";
}

void PrintTo(const Held& held, std::ostream* out) {
    *out << held.name;
}
void PrintTo(Ending ending, std::ostream* out) {
    *out << endingName(ending);
}

KGMonitorInputEvent inputEvent(std::string kind, std::optional<uint16_t> keyCode = {}) {
    KGMonitorInputEvent event;
    event.kind = std::move(kind);
    event.keyCode = keyCode;
    return event;
}

class OnX : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        ASSERT_TRUE(xvfb.start(1280, 800));
        events = std::make_shared<XcbEventSystem>(xvfb.display());
        ASSERT_TRUE(events->connected());
        events->warpPointer({600, 400});
    }
    std::unique_ptr<KGDisplaySenderSession> controlledSession() {
        auto session = makeSession();
        KGSessionInputSoundHooks::install(*session, inner, events);
        session->setInputControlRole(KGInputControlRole::receiverMaster);
        return session;
    }

    testkit::XvfbServer xvfb;
    std::shared_ptr<XcbEventSystem> events;
    std::shared_ptr<RecordingCaptureHooks> inner = std::make_shared<RecordingCaptureHooks>();
};

class InjectedInputRelease : public OnX, public ::testing::WithParamInterface<std::tuple<Held, Ending>> {};

} // namespace

TEST_P(InjectedInputRelease, NothingStaysHeldOnTheDisplay) {
    const auto [held, ending] = GetParam();
    testkit::XTestWatcher watcher(xvfb.display());
    ASSERT_TRUE(watcher.ready());
    auto isHeld = [&, held = held] {
        return held.keyCode ? watcher.keyHeld(*MacKeyCodes::xKeyCode(*held.keyCode))
                            : (watcher.buttonMask() & held.buttonMask) != 0;
    };

    auto options = receiverOptions();
    options.script.inputEvents = {inputEvent(held.kind, held.keyCode)};
    if (ending == Ending::deactivate)
        options.script.inputEvents.push_back(inputEvent("deactivateInputControl"));
    if (ending == Ending::routeLoss) {
        if (!testkit::hasPrivateNetwork())
            SKIP_MISSING_PART() << "needs the test's own network for a veth pair";
        ASSERT_TRUE(nettest::ip({"link", "add", "veth0", "type", "veth", "peer", "name", "veth1"}));
        ASSERT_TRUE(nettest::ip({"addr", "add", "192.0.2.1/24", "dev", "veth0"}));
        ASSERT_TRUE(nettest::ip({"link", "set", "veth1", "up"}));
        ASSERT_TRUE(nettest::ip({"link", "set", "veth0", "up"}));
        options.bindAddress = "192.0.2.1";
        services->interfaces = {{"veth0", "192.0.2.1"}};
    }
    startReceiver(options);
    auto session = controlledSession();
    if (ending == Ending::routeLoss) {
        session->setLocalInterfaceIP("192.0.2.1");
        session->setReceiverIP("192.0.2.1");
    }
    ASSERT_TRUE(connectSecured(*session)) << logDump();
    // The press has reached the server once the inner hooks see it: posting waits for the server.
    ASSERT_TRUE(waitUntil([&] { return inner->inputEvents.size() == 1; })) << logDump();

    switch (ending) {
    case Ending::fullStop:
        ASSERT_TRUE(isHeld());
        session->stop(false);
        break;
    case Ending::routeLoss:
        ASSERT_TRUE(isHeld());
        ASSERT_TRUE(nettest::ip({"link", "set", "veth0", "down"}));
        ASSERT_TRUE(waitUntil([&] { return !session->isConnected(); }, 15s)) << logDump();
        break;
    case Ending::roleOff:
        ASSERT_TRUE(isHeld());
        session->setInputControlRole(KGInputControlRole::off);
        break;
    case Ending::deactivate:
        // The request follows the press in the same script; the session stays connected.
        break;
    }
    EXPECT_TRUE(waitUntil([&] { return !isHeld(); }, 5s)) << "still held after " << endingName(ending);
    EXPECT_EQ(watcher.buttonMask() & 0x1f00, 0);
    for (uint16_t mac : {0, 56, 58, 61})
        EXPECT_FALSE(watcher.keyHeld(*MacKeyCodes::xKeyCode(mac))) << "key " << mac;
    session->stop(false);
}

INSTANTIATE_TEST_SUITE_P(HeldByEnding, InjectedInputRelease,
                         ::testing::Combine(::testing::ValuesIn(kHeld),
                                            ::testing::Values(Ending::fullStop, Ending::routeLoss,
                                                              Ending::roleOff, Ending::deactivate)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) + "_" +
                                    endingName(std::get<1>(p.param));
                         });

TEST_F(OnX, ASpaceSwitchLetsGoOfTheModifierThenAsksForTheNextDesktop) {
    using Seen = testkit::FakeDesktopManager::Seen;
    testkit::FakeDesktopManager manager(xvfb.display(), 3, 1);
    ASSERT_TRUE(manager.ready());
    services->detailed = true;
    auto permissions = Permissions::setShared(std::make_shared<GrantedPermissions>());
    auto options = receiverOptions();
    options.script.inputEvents = {inputEvent("keyDown", 59), inputEvent("switchNextSpace")};
    startReceiver(options);
    auto session = controlledSession();
    ASSERT_TRUE(connectSecured(*session)) << logDump();
    ASSERT_TRUE(waitUntil([&] { return inner->spaces.size() == 1; })) << logDump();

    EXPECT_EQ(manager.seen(2), (std::vector<Seen>{{Seen::Kind::keyRelease, *MacKeyCodes::xKeyCode(59)},
                                                  {Seen::Kind::desktopRequest, 2}}));
    EXPECT_EQ(manager.currentDesktop(), 2u);
    EXPECT_EQ(std::count(services->inputDebugLines.begin(), services->inputDebugLines.end(),
                         "sender input injection state trusted=true context=spaceSwitch"),
              1);
    session->stop(false);
    Permissions::setShared(permissions);
}

TEST_F(OnX, WithoutAWindowManagerASpaceSwitchIsNotedOnce) {
    auto options = receiverOptions();
    options.script.inputEvents = {inputEvent("switchPrevSpace"), inputEvent("switchNextSpace")};
    startReceiver(options);
    auto session = controlledSession();
    ASSERT_TRUE(connectSecured(*session)) << logDump();
    ASSERT_TRUE(waitUntil([&] { return inner->spaces.size() == 2; })) << logDump();
    EXPECT_EQ(log->count(log->notes(), "no window manager here keeps workspaces"), 1u);
    session->stop(false);
}
