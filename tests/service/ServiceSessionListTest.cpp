#include "ServiceTestKit.h"

#include "service/KGSenderAutomation.h"
#include "service/QELWakeSignal.h"
#include "support/KGDisplaySenderL10n.h"
#include "support/KGLocalizationStore.h"

#include <gtest/gtest.h>

using namespace lumivane;
using namespace lumivane::testkit;
using namespace std::chrono_literals;

namespace {

KGDiscoveredReceiver studio() {
    KGDiscoveredReceiver r;
    r.serviceName = "Studio";
    r.receiverID = "R1";
    r.preferredIP = "169.254.20.1";
    r.thunderboltIP = "169.254.20.1";
    r.networkIP = "10.0.0.20";
    r.supportsHEVCDecode = true;
    return r;
}

} // namespace

TEST(ServiceSessionList, StartUpRunsInOrderAndLeavesOneSession) {
    ServiceFixture f;
    f.neighbours->receivers = {studio()};
    auto& service = f.service();
    EXPECT_EQ(f.neighbours->sleepGateInstalls, 1);
    EXPECT_EQ(f.neighbours->discoveryStops, 1);
    EXPECT_EQ(f.neighbours->discoveryStarts, 1);
    EXPECT_EQ(service.qelDiscoveryRestartedAt(), f.clock.uptimeSeconds());
    EXPECT_EQ(service.discoveredReceivers().size(), 1u);
    EXPECT_EQ(service.sessions().size(), 1u);
}

TEST(ServiceSessionList, ANewSessionTakesFiveSettingsOfTheLastOne) {
    ServiceFixture f;
    f.neighbours->networkLink = true;
    f.neighbours->interfaces = {{"en0", "10.0.0.5", KGTransportKind::networkLink},
                                {"en1", "10.0.1.5", KGTransportKind::networkLink}};
    auto& first = f.session(0);
    first.setTransportKind(KGTransportKind::networkLink);
    f.service().transportDidChange(first);
    first.setCaptureSource(KGDisplayCaptureSource::desktopMirror);
    first.setAudioEnabled(false);
    first.setCapturePreset(KGDisplayCapturePreset::smooth1440p60);
    first.setInputGestureMode(KGInputGestureMode::relayToSlave);
    first.setSelectedReceiverID("receiver:R1");
    first.setBrightness(0.3);
    first.setCodecPreference(KGDisplayCodecPreference::hevc);
    f.service().addSession();
    ASSERT_EQ(f.service().sessions().size(), 2u);
    auto& second = f.session(1);
    EXPECT_EQ(second.transportKind(), KGTransportKind::networkLink);
    EXPECT_EQ(second.captureSource(), KGDisplayCaptureSource::desktopMirror);
    EXPECT_FALSE(second.audioEnabled());
    EXPECT_EQ(second.capturePreset(), KGDisplayCapturePreset::smooth1440p60);
    EXPECT_EQ(second.inputGestureMode(), KGInputGestureMode::relayToSlave);
    EXPECT_EQ(second.selectedReceiverID(), "");
    EXPECT_EQ(second.brightness(), 1.0);
    EXPECT_EQ(second.codecPreference(), KGDisplayCodecPreference::automatic);
    // The interface the first session does not use.
    EXPECT_EQ(first.localInterfaceIP(), "10.0.0.5");
    EXPECT_EQ(second.localInterfaceIP(), "10.0.1.5");
}

TEST(ServiceSessionList, TheLastSessionStaysAndRemovingAnotherDropsItsSubscription) {
    ServiceFixture f;
    auto& service = f.service();
    service.removeSession(f.session(0));
    EXPECT_EQ(service.sessions().size(), 1u);
    service.addSession();
    auto removed = service.sessions()[0];
    service.removeSession(*removed);
    ASSERT_EQ(service.sessions().size(), 1u);
    EXPECT_NE(service.sessions()[0]->id(), removed->id());
    // The session's own stop reaches the automation through the service.
    EXPECT_EQ(f.neighbours->suspended, std::vector<std::string>{"user stopped session"});
    f.turn();
    int changes = 0;
    QObject::connect(&service, &KGDisplaySenderService::objectWillChange, [&] { ++changes; });
    removed->setBrightness(0.5);
    EXPECT_EQ(changes, 0);
    f.session(0).setBrightness(0.5);
    EXPECT_GT(changes, 0);
}

TEST(ServiceSessionList, ApplyingAReceiverPointsTheSessionAtIt) {
    ServiceFixture f;
    f.neighbours->interfaces = {{"bridge0", "169.254.3.4", KGTransportKind::thunderboltBridge}};
    f.defaults->setStringDictionary(KGDisplaySenderService::kCodecPreferencesKey,
                                    {{"service:Studio", "h264"}});
    auto& s = f.session(0);
    s.setLocalInterfaceIP("");
    f.service().applyDiscoveredReceiver(studio(), s);
    EXPECT_EQ(s.selectedReceiverID(), "receiver:R1");
    EXPECT_EQ(s.receiverIP(), "169.254.20.1");
    EXPECT_EQ(s.receiverSupportsHEVCDecodeHint(), true);
    EXPECT_EQ(s.codecPreference(), KGDisplayCodecPreference::h264); // migrated from the service name
    EXPECT_EQ(s.localInterfaceIP(), "169.254.3.4");

    s.setLocalInterfaceIP("169.254.99.1");
    f.service().applyDiscoveredReceiver(studio(), s);
    EXPECT_EQ(s.localInterfaceIP(), "169.254.99.1");
}

TEST(ServiceSessionList, DiscoveryRepointsOnlyIdleSessionsWithAStoredReceiver) {
    ServiceFixture f;
    f.service().addSession();
    f.service().addSession();
    auto& idle = f.session(0);
    idle.setSelectedReceiverID("Studio|169.254.1.1");
    idle.setReceiverIP("169.254.1.1");
    auto& streaming = f.session(1);
    streaming.setSelectedReceiverID("service:Studio");
    streaming.setReceiverIP("169.254.1.1");
    streaming.setStreaming(true);
    auto& none = f.session(2);
    none.setReceiverIP("169.254.7.7");
    f.neighbours->announce({studio()});
    EXPECT_EQ(idle.selectedReceiverID(), "receiver:R1");
    EXPECT_EQ(idle.receiverIP(), "169.254.20.1");
    EXPECT_EQ(streaming.selectedReceiverID(), "service:Studio");
    EXPECT_EQ(streaming.receiverIP(), "169.254.1.1");
    EXPECT_EQ(none.receiverIP(), "169.254.7.7");
    // Sessions name their receiver from the service's list.
    auto named = studio();
    named.hostName = "studio-imac.local.";
    f.neighbours->announce({named});
    EXPECT_EQ(idle.receiverDisplayName(), "studio-imac");
    // Gone from the list: the sessions keep what they had.
    f.neighbours->announce({});
    EXPECT_EQ(idle.receiverIP(), "169.254.20.1");
}

TEST(ServiceSessionList, StopAllKeepsPairingQuestionsAndClearsPlainStates) {
    ServiceFixture f;
    auto& service = f.service();
    service.addSession();
    service.addSession();
    f.session(0).setQelSecurity(QELSecurityState::locked(30));
    f.session(1).setQelSecurity(QELSecurityState::wrongCode());
    f.session(2).setQelSecurity(QELSecurityState::encrypted("Studio"));
    f.session(2).setQelAllowUnencrypted(true);
    int completions = 0;
    service.stopAll([&] { ++completions; });
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(f.session(0).qelSecurity().kind(), QELSecurityState::Kind::locked);
    EXPECT_EQ(f.session(1).qelSecurity().kind(), QELSecurityState::Kind::wrongCode);
    EXPECT_EQ(f.session(2).qelSecurity().kind(), QELSecurityState::Kind::none);
    EXPECT_FALSE(f.session(2).qelAllowUnencrypted());
    EXPECT_EQ(f.session(2).statusState().kind(), KGDisplaySenderStatusState::Case::stopped);
    EXPECT_EQ(f.neighbours->suspended.size(), 4u);
}

TEST(ServiceSessionList, QuitTwiceTerminatesOnceAndTheFallbackDoesNotTerminateAgain) {
    ServiceFixture f;
    auto& service = f.service();
    service.quitAfterUserRequest();
    service.quitAfterUserRequest();
    EXPECT_EQ(f.neighbours->terminations, 1);
    EXPECT_FALSE(service.userQuitPending());
    f.clock.advance(3s);
    EXPECT_EQ(f.neighbours->terminations, 1);
}

TEST(ServiceSessionList, ActivationRaisesThePermissionRevisionInALaterTurn) {
    ServiceFixture f;
    auto& service = f.service();
    f.neighbours->becomeActive();
    f.neighbours->becomeActive();
    EXPECT_EQ(service.privacyPermissionsRevision(), 0);
    f.turn();
    EXPECT_EQ(service.privacyPermissionsRevision(), 2);
}

TEST(ServiceSummary, TextsFollowTheSessionsAndTheirPlaces) {
    ServiceFixture f;
    f.defaults->setString("qv.kgdisplaysender.language", "english");
    auto& service = f.service();
    auto& store = KGLocalizationStore::shared();
    const auto en = KGDisplaySenderLanguage::english;
    EXPECT_EQ(service.summaryStatusText(), store.string("sender.status.ready", en));
    f.session(0).setStreaming(true);
    EXPECT_EQ(service.summaryStatusText(), store.string("sender.status_chip.live", en));
    service.addSession();
    service.addSession();
    EXPECT_EQ(service.summaryStatusText(), KGDisplaySenderL10n::multiSessionSummaryStreaming(en, 1, 3));
    EXPECT_EQ(service.connectedSessionCount(), 1);
    EXPECT_TRUE(service.anyConnected());

    auto second = service.sessions()[1];
    EXPECT_EQ(service.sessionTitle(*second), KGDisplaySenderL10n::sessionTitle(en, 2));
    service.removeSession(f.session(0));
    EXPECT_EQ(service.sessionTitle(*second), KGDisplaySenderL10n::sessionTitle(en, 1));
    f.session(0).setStreaming(false);
    EXPECT_EQ(service.summaryStatusText(), store.string("sender.status.ready", en));
    KGDisplaySenderSession stranger(en, false, true, true, true, false);
    EXPECT_EQ(service.sessionTitle(stranger), KGDisplaySenderL10n::sessionTitle(en, 0));
    EXPECT_NE(service.sessionTitle(stranger).find('0'), std::string::npos);
}

namespace {
QCoro::Task<> waitForPoke(KGDisplaySenderService& service, std::optional<bool>& woken) {
    woken = co_await service.automation().wake().wait(30);
}
} // namespace

TEST(ServiceSessionList, SessionAndDiscoveryChangesWakeTheAutomation) {
    ServiceFixture f;
    f.service();
    f.turn();
    std::optional<bool> woken;
    auto waiting = waitForPoke(f.service(), woken);
    f.session(0).setBrightness(0.4);
    EXPECT_FALSE(woken); // the poke waits for the change to land
    f.turn();
    EXPECT_EQ(woken, true);

    std::optional<bool> again;
    auto second = waitForPoke(f.service(), again);
    f.neighbours->announce({studio()});
    EXPECT_EQ(again, true);
}

TEST(ServiceSessionList, DiscoveryLearnsWhichReceiversTheSessionsSelected) {
    ServiceFixture f;
    auto& service = f.service();
    service.addSession();
    service.applyDiscoveredReceiver(studio(), f.session(1));
    f.turn();
    EXPECT_EQ(f.neighbours->selectedReceivers, std::vector<std::string>{"receiver:R1"});
    service.removeSession(f.session(1));
    EXPECT_TRUE(f.neighbours->selectedReceivers.empty());
}
