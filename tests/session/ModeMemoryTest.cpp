// The mode memory: a tracked display's mode change is remembered under its key; anything else
// writes nothing; stored data that does not decode reads as no choice.
#include "session/KGVirtualDisplayModeMemory.h"

#include "DisplayTestKit.h"

using namespace lumivane;

namespace {

struct ModeMemory : testkit::DisplayWorld {
    KGVirtualDisplayModeMemory memory{displays, &defaults};

    std::unique_ptr<VirtualDisplay> hiDPIDisplay() {
        VirtualDisplayDescriptor d;
        d.maxPixelsWide = 2560;
        d.maxPixelsHigh = 1440;
        auto v = displays->createVirtualDisplay(d);
        v->applySettings({true, {*VirtualDisplayMode::make(1280, 720, 60)}});
        return v;
    }
    std::string stored(const std::string& key) const {
        auto data = defaults.data("kg.displayMode." + key);
        return data ? std::string(data->begin(), data->end()) : std::string();
    }
};

} // namespace

TEST_F(ModeMemory, ATrackedDisplaysModeChangeIsStoredInFieldOrder) {
    auto v = hiDPIDisplay();
    memory.track(v->displayID(), "1-2-receiver:Desk");
    ASSERT_EQ(displays->setDisplayMode(v->displayID(), {1280, 720, 2560, 1440, 60}), display_error::success);
    EXPECT_EQ(stored("1-2-receiver:Desk"), ""); // the notice is handled on the main thread
    deliverPosted();
    EXPECT_EQ(
        stored("1-2-receiver:Desk"),
        R"({"pointWidth":1280,"pointHeight":720,"pixelWidth":2560,"pixelHeight":1440,"refreshRate":60.0})");
    EXPECT_EQ(memory.load("1-2-receiver:Desk"),
              (KGVirtualDisplayModeMemory::Choice{1280, 720, 2560, 1440, 60}));
}

TEST_F(ModeMemory, OtherNoticesAndForgottenDisplaysWriteNothing) {
    auto v = hiDPIDisplay();
    auto other = hiDPIDisplay();
    memory.track(v->displayID(), "a");
    memory.handleReconfiguration(v->displayID(), kDisplayMovedFlag);
    memory.handleReconfiguration(other->displayID(), kDisplaySetModeFlag);
    memory.untrack(v->displayID());
    memory.handleReconfiguration(v->displayID(), kDisplaySetModeFlag);
    EXPECT_FALSE(defaults.contains("kg.displayMode.a"));

    // Two tracked displays keep their own choices.
    memory.track(v->displayID(), "a");
    memory.track(other->displayID(), "b");
    displays->setDisplayMode(v->displayID(), {1280, 720, 1280, 720, 60});
    displays->setDisplayMode(other->displayID(), {1280, 720, 2560, 1440, 60});
    deliverPosted();
    EXPECT_EQ(memory.load("a")->pixelWidth, 1280);
    EXPECT_EQ(memory.load("b")->pixelWidth, 2560);
}

TEST_F(ModeMemory, StoredDataMissingAFieldOrOfAnotherShapeReadsAsNoChoice) {
    const auto put = [&](const std::string& text) {
        defaults.setData("kg.displayMode.k", UserDefaults::Data(text.begin(), text.end()));
    };
    put(R"({"pointWidth":1280,"pointHeight":720,"pixelWidth":2560,"pixelHeight":1440})");
    EXPECT_FALSE(memory.load("k"));
    put(R"({"pointWidth":"1280","pointHeight":720,"pixelWidth":2560,"pixelHeight":1440,"refreshRate":60})");
    EXPECT_FALSE(memory.load("k"));
    put("not json");
    EXPECT_FALSE(memory.load("k"));
    defaults.setString("kg.displayMode.k", "1280x720");
    EXPECT_FALSE(memory.load("k"));
    EXPECT_FALSE(memory.load("missing"));
}
