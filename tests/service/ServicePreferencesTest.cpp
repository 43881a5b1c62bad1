#include "ServiceTestKit.h"

#include <gtest/gtest.h>

using namespace lumivane;
using namespace lumivane::testkit;

namespace {

KGDiscoveredReceiver preferredStudio() {
    KGDiscoveredReceiver r;
    r.serviceName = "Studio";
    r.receiverID = "R1";
    r.thunderboltIP = "169.254.20.1";
    return r;
}

} // namespace

TEST(ServicePreferences, MigrationCopiesOnceAndWritesOnlyWhenSomethingMoved) {
    ServiceFixture f;
    f.defaults->setStringDictionary(KGDisplaySenderService::kDisplayProfilesKey,
                                    {{"id:service:Studio", "lowLatency"}});
    f.defaults->setStringDictionary(KGDisplaySenderService::kCodecPreferencesKey, {{"Studio", "hevc"}});
    auto& service = f.service();
    const int profileWrites = f.writesOf(KGDisplaySenderService::kDisplayProfilesKey);
    const int codecWrites = f.writesOf(KGDisplaySenderService::kCodecPreferencesKey);
    service.migrateReceiverPreferences(preferredStudio());
    EXPECT_EQ(service.persistedDisplayProfiles(),
              (std::map<std::string, std::string>{{"id:receiver:R1", "lowLatency"},
                                                  {"id:service:Studio", "lowLatency"}}));
    EXPECT_EQ(service.persistedCodecPreferences().at("receiver:R1"), "hevc");
    EXPECT_EQ(f.writesOf(KGDisplaySenderService::kDisplayProfilesKey), profileWrites + 1);
    EXPECT_EQ(f.writesOf(KGDisplaySenderService::kCodecPreferencesKey), codecWrites + 1);
    service.migrateReceiverPreferences(preferredStudio());
    EXPECT_EQ(f.writesOf(KGDisplaySenderService::kDisplayProfilesKey), profileWrites + 1);
    EXPECT_EQ(f.writesOf(KGDisplaySenderService::kCodecPreferencesKey), codecWrites + 1);
}

TEST(ServicePreferences, ADictionaryWithAForeignValueReadsAsEmptyAndIsLeftAlone) {
    ServiceFixture f;
    f.defaults->setJson(KGDisplaySenderService::kCodecPreferencesKey,
                        {{"receiver:R1", "hevc"}, {"other", 3}});
    auto& service = f.service();
    EXPECT_TRUE(service.persistedCodecPreferences().empty());
    const int writes = f.writesOf(KGDisplaySenderService::kCodecPreferencesKey);
    service.migrateReceiverPreferences(preferredStudio());
    EXPECT_EQ(f.writesOf(KGDisplaySenderService::kCodecPreferencesKey), writes);
}

TEST(ServicePreferences, AnUnknownStoredCodecIsAutomaticOnlyWhenAsked) {
    ServiceFixture f;
    f.defaults->setStringDictionary(KGDisplaySenderService::kCodecPreferencesKey, {{"receiver:R1", "HEVC"}});
    auto& service = f.service();
    auto& s = f.session(0);
    s.setCodecPreference(KGDisplayCodecPreference::h264);
    service.restoreCodecPreference(preferredStudio(), s, false);
    EXPECT_EQ(s.codecPreference(), KGDisplayCodecPreference::h264);
    service.restoreCodecPreference(preferredStudio(), s, true);
    EXPECT_EQ(s.codecPreference(), KGDisplayCodecPreference::automatic);
    // Reconciling with discovery does not ask for it; applying a receiver does.
    s.setCodecPreference(KGDisplayCodecPreference::h264);
    s.setSelectedReceiverID("service:Studio");
    f.neighbours->announce({preferredStudio()});
    EXPECT_EQ(s.selectedReceiverID(), "receiver:R1");
    EXPECT_EQ(s.codecPreference(), KGDisplayCodecPreference::h264);
    service.applyDiscoveredReceiver(preferredStudio(), s);
    EXPECT_EQ(s.codecPreference(), KGDisplayCodecPreference::automatic);
}

TEST(ServicePreferences, CodecChoiceIsStoredUnderItsKeyAndRefusedWhileStreaming) {
    ServiceFixture f;
    auto& service = f.service();
    auto& s = f.session(0);
    s.setSelectedReceiverID("");
    s.setReceiverIP(" 10.0.0.9 ");
    service.setCodecPreference(KGDisplayCodecPreference::hevc, s);
    EXPECT_EQ(s.codecPreference(), KGDisplayCodecPreference::hevc);
    EXPECT_EQ(service.persistedCodecPreferences().at("ip:10.0.0.9"), "hevc");

    s.setStreaming(true);
    service.setCodecPreference(KGDisplayCodecPreference::h264, s);
    EXPECT_EQ(s.codecPreference(), KGDisplayCodecPreference::hevc);
    EXPECT_EQ(service.persistedCodecPreferences().at("ip:10.0.0.9"), "hevc");
}

TEST(ServicePreferences, DisplayProfilesSetTheirBundleAndAreRestoredPerReceiver) {
    struct Case {
        KGDisplayProfile profile;
        KGDisplayCaptureSource source;
        KGDisplayCapturePreset preset;
        bool match;
        bool audio;
    };
    const Case cases[] = {
        {KGDisplayProfile::work5K, KGDisplayCaptureSource::extendedDesktop, KGDisplayCapturePreset::native5k,
         true, false},
        {KGDisplayProfile::lowLatency, KGDisplayCaptureSource::desktopMirror,
         KGDisplayCapturePreset::smooth1440p60, false, false},
        {KGDisplayProfile::presentation, KGDisplayCaptureSource::desktopMirror,
         KGDisplayCapturePreset::standard1440p, false, true},
    };
    for (const auto& c : cases) {
        ServiceFixture f;
        auto& service = f.service();
        auto& s = f.session(0);
        s.setAudioEnabled(false);
        s.setSelectedReceiverID("receiver:R1");
        service.applyDisplayProfile(c.profile, s);
        EXPECT_EQ(s.captureSource(), c.source);
        EXPECT_EQ(s.capturePreset(), c.preset);
        EXPECT_EQ(s.matchRenderToStream(), c.match);
        EXPECT_EQ(s.audioEnabled(), c.audio);
        EXPECT_EQ(service.persistedDisplayProfiles().at("id:receiver:R1"), rawValue(c.profile));

        service.addSession();
        auto& other = *service.sessions().back();
        other.setSelectedReceiverID("receiver:R1");
        service.restoreDisplayProfile(other);
        EXPECT_EQ(other.capturePreset(), c.preset);
    }
}

TEST(ServicePreferences, NoProfileKeyWithoutReceiverOrAddress) {
    ServiceFixture f;
    auto& service = f.service();
    auto& s = f.session(0);
    s.setSelectedReceiverID("");
    s.setReceiverIP(" \n ");
    EXPECT_EQ(service.receiverProfileKey(s), std::nullopt);
    service.applyDisplayProfile(KGDisplayProfile::work5K, s);
    EXPECT_TRUE(service.persistedDisplayProfiles().empty());
    s.setReceiverIP(" 10.0.0.9");
    EXPECT_EQ(service.receiverProfileKey(s), "ip:10.0.0.9");
    s.setSelectedReceiverID(" receiver:R1");
    EXPECT_EQ(service.receiverProfileKey(s), "id: receiver:R1"); // untrimmed, as stored
}
