#include "ModelTestKit.h"
#include "testing/TempHome.h"

#include <fstream>

#include <gtest/gtest.h>

namespace lumivane {
namespace {

using testkit::ModelFixture;
using S = KGDisplaySenderStatusState;

class ModelChoices : public ::testing::Test {
protected:
    ModelFixture m;
};

TEST_F(ModelChoices, FirstStartWithEmptyDefaults) {
    auto& model = m.start();
    EXPECT_TRUE(model.autoConnect());
    EXPECT_EQ(model.displayMode(), QELDisplayMode::extended);
    EXPECT_TRUE(model.soundOnlyOnIMac());
    EXPECT_FALSE(model.setupFinished());
    EXPECT_EQ(model.inputRole(), QELInputRole::off);
    EXPECT_FALSE(m.f.defaults->contains("qel.autoConnect")); // reading writes nothing
}

TEST_F(ModelChoices, StoredValuesAndValuesOfTheWrongType) {
    struct Case {
        const char* name;
        std::function<void(UserDefaults&)> store;
        std::function<void(const QELSenderModel&)> check;
    };
    const Case cases[] = {
        {"pictures without setupFinished", [](UserDefaults& d) { d.setStringDictionary("qel.pictures", {}); },
         [](const QELSenderModel& model) { EXPECT_TRUE(model.setupFinished()); }},
        {"setupFinished false beats pictures",
         [](UserDefaults& d) {
             d.setStringDictionary("qel.pictures", {{"receiver:A", "native5k"}});
             d.setBool("qel.setupFinished", false);
         },
         [](const QELSenderModel& model) { EXPECT_FALSE(model.setupFinished()); }},
        {"Mirror in another letter case", [](UserDefaults& d) { d.setString("qel.displayMode", "Mirror"); },
         [](const QELSenderModel& model) { EXPECT_EQ(model.displayMode(), QELDisplayMode::extended); }},
        {"mirror", [](UserDefaults& d) { d.setString("qel.displayMode", "mirror"); },
         [](const QELSenderModel& model) { EXPECT_EQ(model.displayMode(), QELDisplayMode::mirror); }},
        {"autoConnect as a string", [](UserDefaults& d) { d.setString("qel.autoConnect", "false"); },
         [](const QELSenderModel& model) { EXPECT_TRUE(model.autoConnect()); }},
        {"autoConnect off", [](UserDefaults& d) { d.setBool("qel.autoConnect", false); },
         [](const QELSenderModel& model) { EXPECT_FALSE(model.autoConnect()); }},
        {"soundOnlyOnIMac as a number", [](UserDefaults& d) { d.setInteger("qel.soundOnlyOnIMac", 0); },
         [](const QELSenderModel& model) { EXPECT_TRUE(model.soundOnlyOnIMac()); }},
        {"a known role", [](UserDefaults& d) { d.setString("qel.inputRole", "iMacControlsMac"); },
         [](const QELSenderModel& model) { EXPECT_EQ(model.inputRole(), QELInputRole::iMacControlsMac); }},
        {"an unknown role", [](UserDefaults& d) { d.setString("qel.inputRole", "senderMaster"); },
         [](const QELSenderModel& model) { EXPECT_EQ(model.inputRole(), QELInputRole::off); }},
        {"a role of another type", [](UserDefaults& d) { d.setBool("qel.inputRole", true); },
         [](const QELSenderModel& model) { EXPECT_EQ(model.inputRole(), QELInputRole::off); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelFixture fixture;
        c.store(*fixture.f.defaults);
        c.check(fixture.start());
    }
}

TEST_F(ModelChoices, SettersWriteThrough) {
    auto& model = m.start();
    int changes = 0;
    QObject::connect(&model, &QELSenderModel::changed, [&] { ++changes; });
    model.setAutoConnect(false);
    model.setSoundOnlyOnIMac(false);
    model.setSetupFinished(true);
    model.setDisplayMode(QELDisplayMode::mirror);
    model.setInputRole(QELInputRole::iMacControlsMac);
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(m.f.defaults->boolValue("qel.autoConnect"), false);
    EXPECT_EQ(m.f.defaults->boolValue("qel.soundOnlyOnIMac"), false);
    EXPECT_EQ(m.f.defaults->boolValue("qel.setupFinished"), true);
    EXPECT_EQ(m.f.defaults->string("qel.displayMode"), "mirror");
    EXPECT_EQ(m.f.defaults->string("qel.inputRole"), "iMacControlsMac");
    // Written again when unchanged.
    const int writes = m.f.writesOf("qel.displayMode");
    model.setDisplayMode(QELDisplayMode::mirror);
    EXPECT_EQ(m.f.writesOf("qel.displayMode"), writes + 1);
}

TEST_F(ModelChoices, ADisplayModeChangeRestartsAShowingConnectionOnce) {
    std::vector<std::string> reasons;
    m.hooks.reconnectIfShowing = [&](const std::string& reason, std::function<void()> change) {
        reasons.push_back(reason);
        if (change) change();
    };
    auto& model = m.start();
    model.setDisplayMode(QELDisplayMode::extended); // unchanged
    model.setDisplayMode(QELDisplayMode::mirror);
    testkit::Arrange::flow(model).applyingConnectURL = true; // a connect URL applies its own mode
    model.setDisplayMode(QELDisplayMode::extended);
    EXPECT_EQ(reasons, std::vector<std::string>{"display mode changed to mirror"});
}

TEST_F(ModelChoices, TurningTheRoleOnEnablesTheAddonFirst) {
    m.f.neighbours->inputDockstation = false;
    std::vector<std::string> calls;
    m.hooks.reconnectIfShowing = [&](const std::string& reason, std::function<void()> change) {
        calls.push_back("reconnect: " + reason);
        if (change) change();
    };
    m.hooks.setAddon = [&](const std::string& capability, bool on) {
        calls.push_back("addon " + capability + (on ? " on" : " off"));
        m.f.neighbours->inputDockstation = on;
    };
    auto& model = m.start();
    m.session().setStatus(S::captureActive("", "", KGDisplayCaptureSource::extendedDesktop));
    model.setInputRole(QELInputRole::macControlsIMac);
    EXPECT_EQ(calls, (std::vector<std::string>{"reconnect: keyboard and mouse sharing on",
                                               "addon input-dockstation on"}));
    // The role is not pushed onto the session by the change itself.
    EXPECT_EQ(m.session().inputControlRole(), KGInputControlRole::off);
    EXPECT_EQ(m.linesWith("[qel] keyboard and mouse: "), 0u);
}

TEST_F(ModelChoices, ARoleIsNotAppliedWithoutAConnection) {
    auto& model = m.start();
    testkit::Arrange::flow(model).inputRoleApplied = true;
    model.setInputRole(QELInputRole::iMacControlsMac);
    EXPECT_FALSE(model.connectionFlow().inputRoleApplied);
    EXPECT_EQ(m.session().inputControlRole(), KGInputControlRole::off);
}

TEST_F(ModelChoices, SharingTurnedOffWithoutAConnectionDisarmsAtOnceAndStaysOff) {
    auto& model = m.start();
    model.setInputRole(QELInputRole::macControlsIMac);
    // Control was given while connected; the receiver has gone since.
    m.f.service().setInputControlRole(KGInputControlRole::senderMaster, m.session());
    auto& relay = static_cast<KGIdleInputRelay&>(m.f.service().inputRelay());
    ASSERT_TRUE(relay.armed());
    ASSERT_FALSE(m.session().isConnected());

    model.setInputRole(QELInputRole::off);
    EXPECT_FALSE(relay.armed());
    EXPECT_EQ(m.session().inputControlRole(), KGInputControlRole::off);
    ModelFixture::turn();
    EXPECT_EQ(m.f.storedRecords().at(0).at("inputControlRole"), "off");
    EXPECT_EQ(m.f.defaults->string(QELStoredChoices::kInputRoleKey), "off");

    m.model.reset();
    m.f.restart();
    m.start();
    ModelFixture::turn();
    auto& relayAfterRestart = static_cast<KGIdleInputRelay&>(m.f.service().inputRelay());
    EXPECT_EQ(relayAfterRestart.armCount(), 0);
    EXPECT_EQ(m.session().inputControlRole(), KGInputControlRole::off);
}

TEST_F(ModelChoices, LiveSettingsWithAndWithoutASession) {
    auto& model = m.start();
    EXPECT_DOUBLE_EQ(model.brightness(), 1.0);
    EXPECT_DOUBLE_EQ(model.volume(), 0.5);
    int changes = 0;
    QObject::connect(&model, &QELSenderModel::changed, [&] { ++changes; });
    model.setBrightness(0.25);
    model.setVolume(0.75);
    EXPECT_DOUBLE_EQ(m.session().brightness(), 0.25);
    EXPECT_DOUBLE_EQ(m.session().volume(), 0.75);
    EXPECT_EQ(changes, 2);

    // Night Shift is offered only while connected.
    m.session().setReceiverSupportsNightShift(true);
    m.session().setStatus(S::connecting("x"));
    model.refresh();
    EXPECT_FALSE(model.nightShiftAvailable());
    m.session().setStatus(S::captureActive("", "", KGDisplayCaptureSource::extendedDesktop));
    model.refresh();
    EXPECT_TRUE(model.nightShiftAvailable());
    EXPECT_FALSE(model.trueToneAvailable());
}

TEST_F(ModelChoices, PictureFallsBackThroughItsSources) {
    std::optional<KGDisplayCapturePreset> fallback;
    std::map<std::string, KGDisplayCapturePreset> remembered;
    m.hooks.defaultPicture = [&] { return fallback; };
    m.hooks.rememberedPicture = [&](const std::string& key) -> std::optional<KGDisplayCapturePreset> {
        if (auto entry = remembered.find(key); entry != remembered.end()) return entry->second;
        return std::nullopt;
    };
    auto& model = m.start();
    m.session().setCapturePreset(KGDisplayCapturePreset::standard1440p);
    EXPECT_EQ(model.picture(), KGDisplayCapturePreset::smooth1440p60);
    m.session().setCapturePreset(KGDisplayCapturePreset::native45k60);
    EXPECT_EQ(model.picture(), KGDisplayCapturePreset::native45k60);
    fallback = KGDisplayCapturePreset::retina4k60;
    EXPECT_EQ(model.picture(), KGDisplayCapturePreset::retina4k60);
    m.session().setSelectedReceiverID("receiver:A");
    remembered["receiver:A"] = KGDisplayCapturePreset::crisp2160p60;
    EXPECT_EQ(model.picture(), KGDisplayCapturePreset::crisp2160p60);
    EXPECT_EQ(model.showingPreset(), KGDisplayCapturePreset::native45k60);
    EXPECT_EQ(QELSenderModel(QELSenderModel::Preview{}).picture(),
              KGDisplayCapturePreset::native5k60Experimental);
}

TEST_F(ModelChoices, WhereSoundPlays) {
    auto& model = m.start();
    m.session().setAudioEnabled(true);
    EXPECT_EQ(model.sound(), QELSound::onlyIMac);
    model.setSoundOnlyOnIMac(false);
    EXPECT_EQ(model.sound(), QELSound::both);
    m.session().setAudioEnabled(false);
    EXPECT_EQ(model.sound(), QELSound::onlyThisMac);
    m.session().setAudioEnabled(true);
    model.setSoundOnlyOnIMac(true);
    m.f.neighbours->audioRelay = false;
    EXPECT_EQ(model.sound(), QELSound::onlyThisMac);
    EXPECT_FALSE(model.isRelayingSound());
}

} // namespace
} // namespace lumivane

namespace lumivane {
namespace {

using testkit::ModelFixture;

// The main window's line about a settings file this start found unusable reads its new name here.
TEST(ModelSettingsSetAside, TheModelNamesTheFileThisStartSetAside) {
    testkit::TempDir temp;
    const auto file = temp.path() / "defaults.json";
    {
        ModelFixture m;
        m.f.defaults = std::make_shared<FileUserDefaults>(file);
        EXPECT_EQ(m.start().settingsSetAsideAs(), std::nullopt);
    }
    std::ofstream(file) << "{ not json";
    ModelFixture m;
    m.f.defaults = std::make_shared<FileUserDefaults>(file);
    EXPECT_EQ(m.start().settingsSetAsideAs(), "defaults.json.corrupt.1");
}

} // namespace
} // namespace lumivane
