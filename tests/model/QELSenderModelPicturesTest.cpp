// Pictures and rendering per receiver, and the connection, Network Link and add-on choices.
#include "ModelReceivers.h"
#include "ModelTestKit.h"

#include "model/QELPictureRules.h"
#include "platform/ServiceBrowser.h"

#include <gtest/gtest.h>

namespace lumivane {
namespace {

using testkit::listedReceiver;
using testkit::ModelFixture;
using P = KGDisplayCapturePreset;

class ModelPictures : public ::testing::Test {
protected:
    ModelFixture m;
};

TEST_F(ModelPictures, RememberedPicturesMoveTo60HzOnce) {
    m.f.defaults->setStringDictionary("qel.pictures",
                                      {{"receiver:A", "standard1440p"}, {"service:B", "native5k"}});
    m.start();
    EXPECT_EQ(m.f.defaults->stringDictionary("qel.pictures"),
              (UserDefaults::StringDictionary{{"receiver:A", "smooth1440p60"}, {"service:B", "native5k"}}));
    EXPECT_EQ(m.linesWith("[qel] remembered 1440p pictures now use 60 frames a second"), 1u);
    EXPECT_EQ(m.f.defaults->boolValue("qel.pictures.1440p60"), true);

    // The next launch leaves a 1440p picture stored since then alone.
    m.f.defaults->setStringDictionary("qel.pictures", {{"receiver:A", "standard1440p"}});
    m.model.reset();
    m.start();
    EXPECT_EQ(m.f.defaults->stringDictionary("qel.pictures"),
              (UserDefaults::StringDictionary{{"receiver:A", "standard1440p"}}));
    EXPECT_EQ(m.linesWith("now use 60 frames"), 1u);
}

TEST_F(ModelPictures, TheMigrationMarkIsSetWithNothingToMigrate) {
    m.start();
    EXPECT_EQ(m.f.defaults->boolValue("qel.pictures.1440p60"), true);
    EXPECT_EQ(m.linesWith("now use 60 frames"), 0u);
}

TEST_F(ModelPictures, RenderingPerReceiverFallsBackToTheLastWord) {
    struct Case {
        std::optional<std::string> own;
        std::optional<std::string> last;
        QELRendering expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, QELRendering::metal}, {std::nullopt, "opengl", QELRendering::openGL},
        {"metal", "opengl", QELRendering::metal},          {"opengl", std::nullopt, QELRendering::openGL},
        {"vulkan", "opengl", QELRendering::openGL},        {"vulkan", "directx", QELRendering::metal},
    };
    for (const auto& c : cases) {
        ModelFixture fixture;
        if (c.own) fixture.f.defaults->setStringDictionary("qel.renderings", {{"receiver:A", *c.own}});
        if (c.last) fixture.f.defaults->setString("qel.rendering", *c.last);
        auto& model = fixture.start();
        EXPECT_EQ(model.rendering("receiver:A"), c.expected)
            << c.own.value_or("-") << " / " << c.last.value_or("-");
        fixture.session().setSelectedReceiverID("receiver:A");
        model.refresh(); // every refresh tells the session the word
        EXPECT_EQ(fixture.session().qelReceiverRenderer(), std::string(rawValue(c.expected)));
    }
}

TEST_F(ModelPictures, ChoosingARenderingStoresItForTheReceiverAndForAll) {
    auto& model = m.start();
    m.session().setSelectedReceiverID("receiver:A");
    model.setRendering(QELRendering::openGL);
    EXPECT_EQ(m.f.defaults->stringDictionary("qel.renderings"),
              (UserDefaults::StringDictionary{{"receiver:A", "opengl"}}));
    EXPECT_EQ(m.f.defaults->string("qel.rendering"), "opengl");
    EXPECT_EQ(m.session().qelReceiverRenderer(), "opengl");
    EXPECT_EQ(model.rendering("receiver:B"), QELRendering::openGL);
    const int writes = m.f.writesOf("qel.rendering");
    model.setRendering(QELRendering::openGL);
    EXPECT_EQ(m.f.writesOf("qel.rendering"), writes);
}

TEST(PictureRules, OfferedPicturesByPanelWidthAndDecoder) {
    const std::vector<P> fiveK = {P::native5k60Experimental, P::native5k, P::crisp2160p60, P::smooth1440p60};
    const std::vector<P> fourK = {P::retina4k60, P::smooth1440p60};
    using Panel = QELPictureRules::Panel;
    const std::pair<Panel, std::vector<P>> cases[] = {
        {{4480}, {P::native45k60, P::retina4k60, P::smooth1440p60}},
        {{4480, false}, {P::retina4k60, P::smooth1440p60}},
        {{3840}, fourK},
        {{4479}, fourK},
        {{4608}, fourK},
        {{5120}, fiveK},
        {{6016}, fiveK},
        {{5120, false}, {P::crisp2160p60, P::smooth1440p60}},
        {{std::nullopt}, fiveK},
        // Panels between the lists: only what fits.
        {{4609}, {P::crisp2160p60, P::smooth1800p60, P::smooth1440p60, P::smooth1080p60}},
        {{3839}, {P::smooth1800p60, P::smooth1440p60, P::smooth1080p60}},
        {{2560}, {P::smooth1440p60, P::smooth1080p60}},
        {{1920}, {P::smooth1080p60}},
        {{1366}, {P::smooth1080p60}},
    };
    for (const auto& [panel, list] : cases) {
        SCOPED_TRACE(panel.width.value_or(-1));
        EXPECT_EQ(QELPictureRules::offered(panel), list);
        for (P preset : allCases<P>())
            EXPECT_EQ(QELPictureRules::refusal(preset, panel).has_value(),
                      std::find(list.begin(), list.end(), preset) == list.end());
    }
    EXPECT_EQ(QELPictureRules::refusal(P::native5k, {1920}), QELPictureRules::Refusal::panelTooSmall);
    EXPECT_EQ(QELPictureRules::refusal(P::native5k, {5120, false}), QELPictureRules::Refusal::needsHEVC);
    EXPECT_EQ(QELPictureRules::refusal(P::smooth1080p60, {5120}), QELPictureRules::Refusal::notInMenu);
}

TEST_F(ModelPictures, TheCurrentPictureLeadsAListThatLacksIt) {
    m.f.defaults->setStringDictionary("qel.pictures", {{"receiver:A", "smooth1080p60"}});
    m.f.neighbours->receivers = {listedReceiver("A", 5120)};
    auto& model = m.start();
    EXPECT_EQ(model.pictureChoices(), (std::vector<P>{P::smooth1080p60, P::native5k60Experimental,
                                                      P::native5k, P::crisp2160p60, P::smooth1440p60}));
    m.f.defaults->setStringDictionary("qel.pictures", {{"receiver:A", "native5k"}});
    EXPECT_EQ(model.pictureChoices().front(), P::native5k60Experimental);

    // No receiver and no width seen: the list for an unknown width, the session's picture first.
    ModelFixture bare;
    auto& alone = bare.start();
    bare.session().setCapturePreset(P::standard1440p);
    EXPECT_EQ(alone.pictureChoices(),
              (std::vector<P>{P::native5k60Experimental, P::native5k, P::crisp2160p60, P::smooth1440p60}))
        << "1440p at 30 Hz is shown as its 60 Hz picture, which the list holds";
    bare.session().setCapturePreset(P::smooth1080p60);
    EXPECT_EQ(alone.pictureChoices().front(), P::smooth1080p60);
}

TEST_F(ModelPictures, APanelSizeGivenOnlyAsTextStillChoosesThePictures) {
    // An advertisement with its size in the panel text and no width or height of its own.
    const std::vector<std::pair<std::string, std::string>> txt{
        {"ip", "169.254.7.2"}, {"receiverID", "A"}, {"panel", "4480 x 2520"}, {"supportsHEVCDecode", "1"}};
    const KGReceiverAdvertisement ad{
        "Lumivane Studio", std::nullopt, TXTRecord::dictionary(TXTRecord::data(txt)), {}, {}};
    auto listed = KGReceiverRecords::make(ad, {});
    ASSERT_TRUE(listed);
    m.f.neighbours->receivers = {*listed};
    auto& model = m.start();
    m.session().setCapturePreset(P::smooth1440p60);
    ModelFixture::turn();
    EXPECT_EQ(model.defaultPicture(), P::native45k60);
    EXPECT_EQ(model.pictureChoices(), (std::vector<P>{P::native45k60, P::retina4k60, P::smooth1440p60}));
}

TEST_F(ModelPictures, A45KiMacsOldRetina4KPictureReadsAsNative45K) {
    m.f.defaults->setStringDictionary("qel.pictures",
                                      {{"receiver:A", "retina4k60"}, {"receiver:B", "retina4k60"}});
    m.f.neighbours->receivers = {listedReceiver("A", 4480), listedReceiver("B", 3840)};
    auto& model = m.start();
    EXPECT_EQ(model.rememberedPicture("receiver:A"), P::native45k60);
    EXPECT_EQ(model.rememberedPicture("receiver:B"), P::retina4k60);
    EXPECT_EQ(model.rememberedPicture("receiver:C"), std::nullopt);
    m.f.defaults->setStringDictionary(KGDisplaySenderService::kDisplayProfilesKey,
                                      {{"id:receiver:A", "work5K"}});
    // Remembering the same value again only marks the key: no line, the profile stays.
    model.remember(P::retina4k60, "receiver:A");
    EXPECT_EQ(model.rememberedPicture("receiver:A"), P::retina4k60);
    EXPECT_EQ(m.f.defaults->stringArray("qel.pictures.4.5k"), UserDefaults::StringArray{"receiver:A"});
    EXPECT_EQ(m.linesWith("[qel] remembered picture"), 0u);
    EXPECT_EQ(m.f.defaults->stringDictionary(KGDisplaySenderService::kDisplayProfilesKey)->size(), 1u);
    model.remember(P::native45k60, "receiver:A");
    EXPECT_EQ(m.linesWith("[qel] remembered picture native45k60 for receiver:A"), 1u);
    EXPECT_EQ(m.linesWith("[qel] dropped the console's display profile for receiver:A"), 1u);
    EXPECT_EQ(m.f.defaults->stringArray("qel.pictures.4.5k"), UserDefaults::StringArray{"receiver:A"});
}

TEST_F(ModelPictures, ValuesOfAnotherTypeCountAsAbsent) {
    m.f.defaults->setString("qel.pictures", "native5k");
    m.f.defaults->setStringDictionary("qel.renderings", {{"receiver:A", "opengl"}});
    m.f.defaults->setBool("qel.rendering", true);
    auto& model = m.start();
    EXPECT_EQ(model.rememberedPicture("receiver:A"), std::nullopt);
    m.f.defaults->setStringDictionary("qel.pictures", {{"receiver:A", "8k120"}});
    EXPECT_EQ(model.rememberedPicture("receiver:A"), std::nullopt);
    EXPECT_EQ(model.rendering("receiver:B"), QELRendering::metal);
}

TEST_F(ModelPictures, ThePictureSetterRemembersPerReceiver) {
    m.f.neighbours->receivers = {listedReceiver("A", 5120, false)};
    auto& model = m.start();
    ModelFixture::turn();
    EXPECT_EQ(model.receiverKey(), "receiver:A"); // the only receiver in sight
    model.setPicture(P::crisp2160p60);
    EXPECT_EQ(m.f.defaults->stringDictionary("qel.pictures"),
              (UserDefaults::StringDictionary{{"receiver:A", "crisp2160p60"}}));
    EXPECT_EQ(model.picture(), P::crisp2160p60);
    EXPECT_EQ(m.linesWith("picture changed to"), 0u) << "nothing showing: no restart";
    EXPECT_EQ(model.knownReceiverName(), "A"); // the brand's prefix is not part of the name

    ModelFixture keyless;
    auto& alone = keyless.start();
    alone.setPicture(P::native5k);
    EXPECT_FALSE(keyless.f.defaults->stringDictionary("qel.pictures"));
    EXPECT_EQ(alone.knownReceiverName(), std::nullopt);
}

TEST_F(ModelPictures, TheDefaultPictureCountsOnlyWhenItDiffersFromTheEngines) {
    m.f.neighbours->receivers = {listedReceiver("A", 5120, true)};
    auto& model = m.start();
    m.session().setCapturePreset(P::smooth1440p60);
    EXPECT_EQ(model.defaultPicture(), P::native5k60Experimental);
    m.session().setCapturePreset(P::native5k60Experimental);
    EXPECT_EQ(model.defaultPicture(), std::nullopt);
    EXPECT_EQ(model.picture(), P::native5k60Experimental);
}

// --- connection, Network Link and add-ons ------------------------------------------------------

KGAddonRecord record(const std::string& id, KGAddonCapability capability, KGAddonOrigin origin, bool on) {
    KGAddonRecord r;
    r.manifest.id = id;
    r.manifest.capabilities = {capability};
    r.manifest.defaultEnabled = on;
    r.origin = origin;
    return r;
}

TEST_F(ModelPictures, TheNetworkLinkResetRunsOnceAndMovesSessionsToTheCable) {
    m.f.neighbours->networkLink = true;
    m.f.neighbours->addons = {
        record("user.net", KGAddonCapability::networkLink, KGAddonOrigin::user, true),
        record("bundled.net", KGAddonCapability::networkLink, KGAddonOrigin::bundled, true)};
    m.f.service().addSession();
    for (size_t i = 0; i < 2; ++i) {
        m.f.session(i).setTransportKind(KGTransportKind::networkLink);
        m.f.session(i).setReceiverIP("10.0.0.9");
    }
    auto& model = m.start();
    EXPECT_EQ(
        m.linesWith("[qel] Network Link from an earlier version turned off; connecting over Thunderbolt"),
        1u);
    EXPECT_EQ(m.f.neighbours->addonOverrides, (std::map<std::string, bool>{{"bundled.net", false}}))
        << "the bundled add-on is the one switched";
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(m.f.session(i).transportKind(), KGTransportKind::thunderboltBridge);
        EXPECT_EQ(m.f.session(i).receiverIP(), "");
    }
    EXPECT_FALSE(model.networkLinkEnabled());
    EXPECT_EQ(model.connection(), QELConnection::thunderbolt);

    // Turning it on again changes no transport.
    model.setNetworkLinkEnabled(true);
    EXPECT_EQ(m.f.neighbours->addonOverrides["bundled.net"], true);
    EXPECT_EQ(m.session().transportKind(), KGTransportKind::thunderboltBridge);
    m.model.reset();
    m.start();
    EXPECT_TRUE(m.f.neighbours->networkLink) << "the reset ran once";
}

TEST_F(ModelPictures, TheResetWithNothingOnTheNetworkOnlyMarks) {
    m.f.neighbours->addons = {
        record("bundled.net", KGAddonCapability::networkLink, KGAddonOrigin::bundled, false)};
    m.start();
    EXPECT_EQ(m.f.defaults->boolValue("qel.networkLinkReset.1.1"), true);
    EXPECT_TRUE(m.f.neighbours->addonOverrides.empty());
    EXPECT_EQ(m.linesWith("Network Link from an earlier version"), 0u);
}

TEST_F(ModelPictures, TheResetActsOnlyOnAValueFromAnEarlierVersion) {
    struct Case {
        const char* name;
        std::optional<bool> stored; // the person's stored switch of the add-on
        bool sessionOnNetwork;
        bool reset;
    };
    const Case cases[] = {
        {"a fresh install with the add-on on by default", std::nullopt, false, false},
        {"stored on by an earlier version", true, false, true},
        {"stored off", false, false, false},
        {"a stored session on the network", std::nullopt, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::ModelFixture fixture;
        fixture.f.neighbours->addons = {
            record("bundled.net", KGAddonCapability::networkLink, KGAddonOrigin::bundled, true)};
        fixture.f.neighbours->networkLink = c.stored.value_or(true);
        if (c.stored) fixture.f.neighbours->addonOverrides["bundled.net"] = *c.stored;
        if (c.sessionOnNetwork) fixture.f.session(0).setTransportKind(KGTransportKind::networkLink);
        auto& model = fixture.start();
        EXPECT_EQ(fixture.f.defaults->boolValue("qel.networkLinkReset.1.1"), true);
        EXPECT_EQ(fixture.linesWith("Network Link from an earlier version turned off"), c.reset ? 1u : 0u);
        EXPECT_EQ(model.networkLinkEnabled(), c.reset ? false : c.stored.value_or(true));
    }
}

TEST_F(ModelPictures, ConnectionAndPointerChoicesWithoutAShowingSession) {
    m.f.defaults->setBool("qel.networkLinkReset.1.1", true);
    m.f.neighbours->addons = {
        record("bundled.net", KGAddonCapability::networkLink, KGAddonOrigin::bundled, true)};
    m.f.neighbours->networkLink = true;
    auto& model = m.start();
    model.setConnection(QELConnection::thunderbolt); // already
    EXPECT_EQ(m.linesWith("connection over"), 0u);
    model.setConnection(QELConnection::network);
    EXPECT_EQ(m.session().transportKind(), KGTransportKind::networkLink);
    EXPECT_TRUE(model.connectsOverNetwork());

    // Network Link off while the session uses it: the add-on goes and the transport is derived again.
    model.setNetworkLinkEnabled(false);
    EXPECT_EQ(m.f.neighbours->addonOverrides["bundled.net"], false);
    EXPECT_EQ(m.session().transportKind(), KGTransportKind::thunderboltBridge);

    model.setLargeCursor(true);
    EXPECT_TRUE(m.f.service().largeCursor());
    EXPECT_TRUE(model.largeCursor());
    EXPECT_EQ(m.f.defaults->boolValue(KGDisplaySenderService::kLargeCursorKey), true);
}

} // namespace
} // namespace lumivane
