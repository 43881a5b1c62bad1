// Inbound input on the recording event stand-in with a fake clock: moves chained from the cached
// point, the edge double-move, click counts, line scroll, keys with modifiers, bindings, and
// releasing and restoring modifiers.
#include "session/KGInputInjector.h"

#include "platform/sim/FakeClock.h"
#include "platform/sim/RecordingEventSystem.h"

#include <gtest/gtest.h>

using namespace lumivane;
using namespace std::chrono_literals;
using Injector = KGInputInjector;
using Rec = RecordingEventSystem;

namespace {

std::vector<uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

class Injection : public ::testing::Test {
protected:
    Injection() {
        events->setDisplays({{0, 0, 1440, 900}, {1440, 0, 2560, 1440}});
        events->setPointer(EventPoint{100, 100});
        injector = std::make_unique<Injector>(host(), events, clock);
    }

    Injector::Host host() {
        Injector::Host h;
        h.role = [this] { return role; };
        h.linkSecure = [this] { return secure; };
        h.bindings = [this] { return bindings; };
        h.cursorDisplayID = [] { return 2u; };
        h.displays = [this] {
            std::vector<Injector::Display> d;
            uint32_t id = 1;
            for (auto& b : events->activeDisplayBounds())
                d.push_back({id++, b, id == 2});
            return d;
        };
        h.modifierBridge = [this](uint64_t flags) { bridge.push_back(flags); };
        h.debugLine = [this](const std::string& line) { debugLines.push_back(line); };
        h.note = [this](const std::string& line) { notes.push_back(line); };
        return h;
    }

    void receive(const std::string& json) {
        auto event = KGMonitorInputEvent::decode(json);
        ASSERT_TRUE(event) << json;
        injector->applyIncomingInputEvent(*event, bytes(json));
    }

    std::vector<KeyEvent> keys() {
        std::vector<KeyEvent> k;
        for (auto& p : events->take())
            if (auto* key = std::get_if<KeyEvent>(&p)) k.push_back(*key);
        return k;
    }

    FakeClock clock;
    std::shared_ptr<Rec> events = std::make_shared<Rec>();
    KGInputControlRole role = KGInputControlRole::receiverMaster;
    bool secure = true;
    std::vector<KGInputBinding> bindings;
    std::vector<uint64_t> bridge;
    std::vector<std::string> debugLines, notes;
    std::unique_ptr<Injector> injector;
};

constexpr auto kMarker = Injector::kOwnInjectionMarker;

} // namespace

TEST_F(Injection, OnlyTheReceiverInControlOnASecureLinkIsInjected) {
    for (auto [r, s] :
         {std::pair{KGInputControlRole::off, true}, std::pair{KGInputControlRole::senderMaster, true},
          std::pair{KGInputControlRole::receiverMaster, false}}) {
        role = r;
        secure = s;
        receive(R"({"kind":"leftDown"})");
        receive(R"({"kind":"keyDown","keyCode":12})");
    }
    EXPECT_TRUE(events->posted().empty());
}

TEST_F(Injection, MovesChainFromTheCachedPointUntilThePersonMovesThePointer) {
    receive(R"({"kind":"move","dx":10,"dy":0})");
    receive(R"({"kind":"move","dx":10,"dy":0})");
    auto posted = events->take();
    ASSERT_EQ(posted.size(), 4u); // warp and move, twice
    EXPECT_EQ(std::get<Rec::Warp>(posted[0]).to, (EventPoint{110, 100}));
    EXPECT_EQ(
        std::get<MouseEvent>(posted[3]),
        (MouseEvent{
            MouseEventType::mouseMoved, {120, 100}, MouseButton::left, 0, std::nullopt, 10, 0, kMarker}));
    EXPECT_EQ(injector->recentInjectedMouseLocations(), (std::vector<EventPoint>{{110, 100}}));

    // The system reports the pointer a point off: still the chain.
    events->setPointer(EventPoint{121, 101});
    receive(R"({"kind":"move","dx":1,"dy":1})");
    EXPECT_EQ(injector->injectedRemoteMouseLocation(), (EventPoint{121, 101}));
    EXPECT_EQ(injector->recentInjectedMouseLocations().size(), 2u);
    events->take();

    // The person moved it far away: the next move starts there and the chain is forgotten.
    events->setPointer(EventPoint{700, 500});
    receive(R"({"kind":"leftDrag","dx":-5,"dy":5})");
    EXPECT_EQ(injector->injectedRemoteMouseLocation(), (EventPoint{695, 505}));
    EXPECT_TRUE(injector->recentInjectedMouseLocations().empty());
    auto drag = events->take();
    ASSERT_EQ(drag.size(), 1u) << "a drag neither warps nor doubles";
    EXPECT_EQ(std::get<MouseEvent>(drag[0]).type, MouseEventType::leftMouseDragged);

    // The recent targets keep the last eight.
    for (int i = 0; i < 12; ++i)
        receive(R"({"kind":"move","dx":1})");
    EXPECT_EQ(injector->recentInjectedMouseLocations().size(), Injector::kRecentTargets);
    EXPECT_EQ(injector->recentInjectedMouseLocations().front(), (EventPoint{699, 505}));
}

TEST_F(Injection, AMoveOntoTheLastColumnIsPostedTwiceAndCrossingADisplayIsNoted) {
    events->setPointer(EventPoint{1430, 500});
    receive(R"({"kind":"move","dx":9})"); // x = 1439, the last column of display 1
    EXPECT_EQ(events->mouseEvents().size(), 2u);
    events->take();
    receive(R"({"kind":"move","dx":100})"); // into display 2, the iMac
    EXPECT_EQ(events->mouseEvents().size(), 1u);
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "[qel] input: the iMac's mouse moved the pointer onto this computer's built-in "
                         "display at (1439, 500)",
                         "[qel] input: the iMac's mouse moved the pointer onto the iMac at (1539, 500)"}));
    events->setPointer(std::nullopt);
    injector = std::make_unique<Injector>(host(), events, clock);
    events->take();
    receive(R"({"kind":"move","dx":1})");
    EXPECT_TRUE(events->posted().empty()) << "no start point, nothing posted";
}

// A system that takes no input (GNOME without its remote desktop) refuses every move: the note says
// the move was refused, once, and says so again only when a move is taken.
TEST_F(Injection, ARefusedMoveIsNotedAsRefusedNotMade) {
    events->setRefusing(true);
    receive(R"({"kind":"move","dx":5})");
    receive(R"({"kind":"move","dx":5})");
    EXPECT_TRUE(events->posted().empty());
    events->setRefusing(false);
    receive(R"({"kind":"move","dx":5})");
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "[qel] input: this computer refused the iMac's mouse move onto this computer's "
                         "built-in display at (105, 100); the pointer did not move",
                         "[qel] input: the iMac's mouse moved the pointer onto this computer's built-in "
                         "display at (105, 100)"}));
}

TEST_F(Injection, LeftClicksCountByTimeAndDistance) {
    struct Step {
        Nanos after;
        EventPoint at;
        std::string json;
        int64_t expectedState;
    };
    const Step steps[] = {
        {0ms, {100, 100}, R"({"kind":"leftDown"})", 1},
        {0ms, {100, 100}, R"({"kind":"leftUp"})", 1},
        {200ms, {102, 103}, R"({"kind":"leftDown"})", 2},
        {200ms, {102, 103}, R"({"kind":"leftDown"})", 3},
        {200ms, {102, 103}, R"({"kind":"leftDown"})", 4}, // no upper bound on this path
        {0ms, {102, 103}, R"({"kind":"leftUp"})", 4},
        {100ms, {107, 103}, R"({"kind":"leftDown"})", 1},              // 5 points away
        {600ms, {107, 103}, R"({"kind":"leftDown"})", 1},              // past the interval
        {0ms, {107, 103}, R"({"kind":"leftDown","clickCount":7})", 3}, // a sent count is clamped
        {0ms, {107, 103}, R"({"kind":"leftDown","clickCount":0})", 1},
        {100ms, {107, 103}, R"({"kind":"leftDown"})", 2}, // the tracker was left alone
    };
    for (const auto& s : steps) {
        clock.advance(s.after);
        events->setPointer(s.at);
        receive(s.json);
        auto mouse = events->mouseEvents();
        ASSERT_FALSE(mouse.empty());
        EXPECT_EQ(mouse.back().clickState, s.expectedState) << s.json << " after " << s.after.count();
        EXPECT_EQ(mouse.back().location, s.at);
        EXPECT_EQ(mouse.back().userData, kMarker);
    }
    events->take();
    receive(R"({"kind":"rightDown"})");
    receive(R"({"kind":"otherUp"})");
    auto mouse = events->mouseEvents();
    ASSERT_EQ(mouse.size(), 2u);
    EXPECT_EQ(mouse[0].clickState, std::nullopt);
    EXPECT_EQ(std::pair(mouse[1].type, mouse[1].button),
              std::pair(MouseEventType::otherMouseUp, MouseButton::center));
}

TEST_F(Injection, ScrollIsOneLineEventWithBothWheelsClampedTo32Bits) {
    receive(R"({"kind":"scroll","scrollX":3,"scrollY":-2})");
    receive(R"({"kind":"scroll","scrollY":99999999999})");
    receive(R"({"kind":"teleport"})");
    auto posted = events->take();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(std::get<ScrollEvent>(posted[0]), (ScrollEvent{-2, 3, 0, kMarker}));
    EXPECT_EQ(std::get<ScrollEvent>(posted[1]).wheel1, INT32_MAX);
}

TEST_F(Injection, KeysCarryTheHeldModifiersAndTheBridgeFollows) {
    receive(R"({"kind":"keyDown","keyCode":55})");
    receive(R"({"kind":"keyDown","keyCode":57})"); // Caps Lock: a flag, not a held modifier
    receive(R"({"kind":"keyDown","keyCode":0})");
    receive(R"({"kind":"keyUp","keyCode":0})");
    receive(R"({"kind":"keyUp","keyCode":55})");
    receive(R"({"kind":"keyDown"})"); // no key code: ignored
    const uint64_t cmd = EventFlags::command, caps = EventFlags::capsLock;
    EXPECT_EQ(keys(), (std::vector<KeyEvent>{{55, true, cmd},
                                             {57, true, cmd | caps},
                                             {0, true, cmd | caps},
                                             {0, false, cmd | caps},
                                             {55, false, caps}}));
    EXPECT_EQ(bridge, (std::vector<uint64_t>{cmd, caps}));
    EXPECT_TRUE(injector->remoteHeldModifierKeyCodes().empty());
}

TEST_F(Injection, ABindingTypesItsActionBetweenReleasingAndRestoringTheHeldModifiers) {
    bindings = {KGInputBinding::make({12, 1}, {0, 0}), KGInputBinding::make({12, 8}, {4, 9}, false),
                KGInputBinding::make({12, 8}, {1, 12})};
    receive(R"({"kind":"keyDown","keyCode":55})");
    receive(R"({"kind":"keyDown","keyCode":57})"); // Caps Lock does not count toward the modifiers
    events->take();
    receive(R"({"kind":"keyDown","keyCode":12})");
    receive(R"({"kind":"keyDown","keyCode":12})"); // a repeat is swallowed
    receive(R"({"kind":"keyUp","keyCode":12})");   // and so is the key-up
    const uint64_t cmd = EventFlags::command, caps = EventFlags::capsLock;
    auto posted = events->take();
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(std::get<KeyEvent>(posted[0]), (KeyEvent{55, false, caps}));
    EXPECT_EQ(std::get<Rec::Typed>(posted[1]), (Rec::Typed{1, 12}));
    EXPECT_EQ(std::get<KeyEvent>(posted[2]), (KeyEvent{55, true, cmd | caps}));
    EXPECT_EQ(injector->suppressedTriggerKeyCode(), std::nullopt);
    // Summary mode: the trust on the first injection, then the match without its shortcuts.
    EXPECT_EQ(debugLines, (std::vector<std::string>{"sender input injection trusted=true",
                                                    "binding matched; injecting its shortcut"}));

    // A failed typing is only logged; without the role nothing is pressed again.
    events->setTypingError("no key");
    injector->injectActionViaSystemEvents({4, 0});
    role = KGInputControlRole::off;
    injector->injectActionViaSystemEvents({4, 0});
    posted = events->take();
    ASSERT_EQ(posted.size(), 5u);
    EXPECT_EQ(std::get<KeyEvent>(posted[2]), (KeyEvent{55, true, cmd | caps}));
    EXPECT_TRUE(std::holds_alternative<Rec::Typed>(posted[4]));
    EXPECT_EQ(debugLines.back(), "system-events inject error ?");
}

TEST_F(Injection, HeldModifiersComeInControlOptionShiftCommandOrder) {
    for (int code : {54, 60, 56, 61, 62})
        receive(R"({"kind":"keyDown","keyCode":)" + std::to_string(code) + "}");
    EXPECT_EQ(injector->currentlyHeldRemoteModifierKeyCodes(), (std::vector<uint16_t>{62, 61, 56, 54}));
}

TEST_F(Injection, LeavingTheRoleLetsGoOfEverythingHeldAndForgetsThePointer) {
    receive(R"({"kind":"keyDown","keyCode":60})");
    receive(R"({"kind":"keyDown","keyCode":59})");
    receive(R"({"kind":"keyDown","keyCode":12})");
    receive(R"({"kind":"keyDown","keyCode":13})");
    receive(R"({"kind":"keyUp","keyCode":13})");
    receive(R"({"kind":"move","dx":1})");
    receive(R"({"kind":"leftDown"})");
    receive(R"({"kind":"otherDown"})");
    receive(R"({"kind":"rightDown"})");
    receive(R"({"kind":"rightUp"})");
    events->take();
    bridge.clear();
    injector->roleChanged(KGInputControlRole::receiverMaster);
    EXPECT_TRUE(events->posted().empty());
    events->setPointer(EventPoint{300, 200}); // the person moved the pointer meanwhile

    injector->roleChanged(KGInputControlRole::off);
    const uint64_t both = EventFlags::shift | EventFlags::control;
    const auto m = Injector::kOwnInjectionMarker;
    // Buttons where the pointer is now, then ordinary keys, then each modifier by its own code.
    EXPECT_EQ(
        events->take(),
        (std::vector<Rec::Posted>{
            MouseEvent{MouseEventType::leftMouseUp, {300, 200}, MouseButton::left, both, 1, 0, 0, m},
            MouseEvent{MouseEventType::otherMouseUp, {300, 200}, MouseButton::center, both, {}, 0, 0, m},
            KeyEvent{12, false, both},
            KeyEvent{59, false, EventFlags::shift},
            KeyEvent{60, false, 0},
        }));
    EXPECT_EQ(bridge, std::vector<uint64_t>{0});
    EXPECT_TRUE(injector->injectedHeldKeyCodes().empty());
    EXPECT_TRUE(injector->injectedHeldButtons().empty());
    EXPECT_TRUE(injector->remoteHeldModifierKeyCodes().empty());
    EXPECT_EQ(injector->injectedRemoteMouseLocation(), std::nullopt);
    EXPECT_EQ(injector->injectedLeftClickTracker(), KGInjectedClickStateTracker{});
    EXPECT_EQ(injector->injectedFlags(), 0u);

    injector->sessionStopped();
    EXPECT_TRUE(events->posted().empty()) << "nothing is let go twice";
}

TEST_F(Injection, AStopKeepsThePointerPositionButNotTheKeys) {
    receive(R"({"kind":"keyDown","keyCode":58})");
    receive(R"({"kind":"move","dx":1})");
    injector->sessionStopped();
    EXPECT_EQ(injector->injectedFlags(), 0u);
    EXPECT_EQ(injector->injectedRemoteMouseLocation(), (EventPoint{101, 100}));
}

TEST_F(Injection, ASpaceSwitchReportsTheInjectionTrustWhenItChangesAndNotesMissingWorkspacesOnce) {
    bool trusted = true;
    auto h = host();
    h.injectionTrusted = [&] { return trusted; };
    injector = std::make_unique<Injector>(h, events, clock);
    events->setSpaceSwitch(EventSystem::SpaceSwitch::unsupported);
    injector->switchSpace(1);
    trusted = false;
    injector->switchSpace(-1); // within 5 s of the last look: not looked at again
    clock.advance(5s);
    injector->switchSpace(1);
    EXPECT_EQ(events->take(),
              (std::vector<Rec::Posted>{Rec::SpaceRequest{1}, Rec::SpaceRequest{-1}, Rec::SpaceRequest{1}}));
    EXPECT_EQ(debugLines, (std::vector<std::string>{"sender input injection trusted=true",
                                                    "sender input injection trusted=false"}));
    EXPECT_EQ(notes.size(), 1u);
}

TEST_F(Injection, DetailedModeGivesTheTrustOfEachKindOfInjection) {
    auto h = host();
    h.debugDetailed = [] { return true; };
    h.injectionTrusted = [] { return false; };
    injector = std::make_unique<Injector>(h, events, clock);
    for (const char* json :
         {R"({"kind":"move","dx":1})", R"({"kind":"leftDrag","dx":1})", R"({"kind":"leftDown"})",
          R"({"kind":"scroll","scrollY":1})", R"({"kind":"keyDown","keyCode":12})"})
        receive(json);
    std::vector<std::string> states;
    for (const auto& line : debugLines)
        if (line.starts_with("sender input injection")) states.push_back(line);
    const std::string prefix = "sender input injection state trusted=false context=";
    EXPECT_EQ(states, (std::vector<std::string>{prefix + "mouseMove", prefix + "mouseMove",
                                                prefix + "mouseButton", prefix + "scroll", prefix + "key"}));
}
