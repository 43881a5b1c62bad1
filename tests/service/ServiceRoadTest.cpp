// The service with a real session against the test receiver on loopback.
#include "ServiceTestKit.h"

#include "TestReceiver.h"
#include "link/KGMonitorRecords.h"
#include "platform/UserDefaultsStores.h"
#include "platform/sim/SimPowerEvents.h"
#include "secure/qel_secure.h"
#include "service/KGBridgeRedial.h"
#include "service/KGSessionInterfaces.h"
#include "support/KGLocalizationStore.h"
#include "testing/EventLoop.h"
#include "testing/IpCommand.h"
#include "testing/MissingPart.h"
#include "testing/PrivateNetwork.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>

using namespace lumivane;
using namespace lumivane::testkit;
using namespace std::chrono_literals;

namespace {

class ServiceRoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qel_sec_global_init(), 0);
        testreceiver::TestReceiverOptions options;
        options.port = hasPrivateNetwork() ? KGDisplaySenderSession::kReceiverPort : 0;
        options.decodeVideo = false;
        receiver = std::make_unique<testreceiver::TestReceiver>(options);
        std::string error;
        auto bound = receiver->start(&error);
        ASSERT_TRUE(bound) << error;
        f.defaults->setString("qv.kgdisplaysender.language", "english");
        f.sessionEnvironment.receiverPort = *bound;
        f.sessionEnvironment.powerEvents = std::make_shared<SimPowerEvents>();
    }
    void TearDown() override {
        if (receiver) receiver->stop();
    }

    // Aims the first session at the receiver and pairs with the code it shows.
    bool connectFirstSession(const std::string& receiverIP = "127.0.0.1",
                             const std::string& localIP = "127.0.0.1") {
        auto& session = f.session(0);
        session.setTransportKind(KGTransportKind::networkLink);
        session.setLocalInterfaceIP(localIP);
        session.setReceiverIP(receiverIP);
        session.connect();
        using Kind = QELSecurityState::Kind;
        spinUntil([&] {
            if (session.qelSecurity().kind() == Kind::needsCode && !receiver->offeredCode().empty())
                session.qelSubmitPairingCode(receiver->offeredCode());
            return session.qelSecurity().kind() == Kind::encrypted ||
                   session.statusState().kind() == KGDisplaySenderStatusState::Case::connectionFailed;
        });
        return session.qelSecurity().kind() == Kind::encrypted && session.isConnected();
    }

    ServiceFixture f;
    std::unique_ptr<testreceiver::TestReceiver> receiver;
};

} // namespace

TEST_F(ServiceRoad, AConnectedSessionIsSummarisedAndTakesTheLanguageOverItsLink) {
    auto& service = f.service();
    ASSERT_TRUE(connectFirstSession());
    auto& store = KGLocalizationStore::shared();
    EXPECT_EQ(service.summaryStatusText(),
              store.string("sender.status_chip.connected", KGDisplaySenderLanguage::english));
    EXPECT_EQ(service.connectedSessionCount(), 1);

    // The receiver this session reaches is served by it: recorded, no one-shot.
    f.pairing->rememberReceiver("receiver:A", std::vector<uint8_t>(16, 0x5A));
    KGDiscoveredReceiver a;
    a.receiverID = "A";
    a.serviceName = "iMac A";
    a.networkIP = "127.0.0.1";
    f.neighbours->announce({a});
    EXPECT_EQ(service.qelLanguagePushed().at("receiver:A"), "en");
    EXPECT_TRUE(f.neighbours->oneShots.empty());

    service.setLanguage(KGDisplaySenderLanguage::french);
    EXPECT_TRUE(f.neighbours->oneShots.empty());
    EXPECT_TRUE(spinUntil([&] {
        for (const auto& line : receiver->summary().controlsNamed("language update"))
            if (line.find("\"fr\"") != std::string::npos) return true;
        return false;
    })) << receiver->summary().controls.size();
    EXPECT_EQ(receiver->summary().controlsNamed("language update").size(), 1u); // one packet, not two
    // The same language again is sent again over the link, but not by one-shot.
    service.setLanguage(KGDisplaySenderLanguage::french);
    EXPECT_TRUE(spinUntil([&] { return receiver->summary().controlsNamed("language update").size() == 2; }));
    EXPECT_TRUE(f.neighbours->oneShots.empty());
}

TEST_F(ServiceRoad, QuitStopsTheSessionOnceAndEndsTheApplicationOnce) {
    auto& service = f.service();
    ASSERT_TRUE(connectFirstSession());
    service.quitAfterUserRequest();
    service.quitAfterUserRequest();
    EXPECT_TRUE(spinUntil([&] { return f.neighbours->terminations > 0; }));
    EXPECT_TRUE(spinUntil([&] { return receiver->summary().teardownReceived.has_value(); }));
    EXPECT_EQ(receiver->summary().teardownReceived, "sender_user_stop");
    f.clock.advance(3s);
    EXPECT_EQ(f.neighbours->terminations, 1);
    EXPECT_EQ(f.neighbours->suspended, std::vector<std::string>(2, "user stopped session"));
}

TEST_F(ServiceRoad, ReopenWhileStreamingTearsEverySessionDownBeforeTheProgramEnds) {
    auto& service = f.service();
    ASSERT_TRUE(connectFirstSession());
    std::optional<std::string> teardownAtTheEnd;
    bool connectedAtTheEnd = true;
    f.neighbours->onTerminate = [&] {
        connectedAtTheEnd = service.sessions().front()->isConnected();
        // The teardown has left this side; the program ends only once this returns.
        spinUntil([&] { return receiver->summary().teardownReceived.has_value(); });
        teardownAtTheEnd = receiver->summary().teardownReceived;
    };
    service.restartAfterPermissionChange();
    service.restartAfterPermissionChange(); // a second click while quitting adds nothing
    EXPECT_TRUE(spinUntil([&] { return f.neighbours->terminations > 0; }));
    EXPECT_FALSE(connectedAtTheEnd);
    EXPECT_EQ(teardownAtTheEnd, "sender_user_stop") << "the receiver was told before the program ended";
    f.clock.advance(3s);
    EXPECT_EQ(f.neighbours->terminations, 1);
}

// A session secured over the cable bridge remembers the receiver's bridge address in the defaults
// of its own service (here on a file of its own), and nothing makes a second, shared service on
// the standard defaults to do it.
TEST_F(ServiceRoad, ABridgeAddressIsRememberedInTheDefaultsOfTheSessionsOwnService) {
    if (!hasPrivateNetwork()) SKIP_MISSING_PART() << "needs the test's own network for a link-local address";
    ASSERT_TRUE(ip({"addr", "add", "169.254.7.1/16", "dev", "lo"}));
    receiver->stop();
    testreceiver::TestReceiverOptions options;
    options.bindAddress = "169.254.7.1";
    options.port = KGDisplaySenderSession::kReceiverPort;
    options.decodeVideo = false;
    receiver = std::make_unique<testreceiver::TestReceiver>(options);
    ASSERT_TRUE(receiver->start());

    TempDir folder;
    auto defaults = std::make_shared<FileUserDefaults>(folder.path() / "defaults.json");
    KGDisplaySenderService::Environment environment;
    environment.defaults = defaults;
    environment.clock = &f.clock;
    environment.pairingStore =
        std::make_shared<QELPairingStore>("com.vellacor.lumivane.pairing.test", defaults);
    environment.neighbours = f.neighbours;
    environment.sessionEnvironment = f.sessionEnvironment;
    environment.installSessionMedia = [](KGDisplaySenderSession&) {};
    KGDisplaySenderService service(std::move(environment));

    auto& session = *service.sessions().at(0);
    session.setTransportKind(KGTransportKind::thunderboltBridge);
    session.setSelectedReceiverID("receiver:B");
    session.setLocalInterfaceIP("169.254.7.1");
    session.setReceiverIP("169.254.7.1");
    session.connect();
    using Kind = QELSecurityState::Kind;
    ASSERT_TRUE(spinUntil([&] {
        if (session.qelSecurity().kind() == Kind::needsCode && !receiver->offeredCode().empty())
            session.qelSubmitPairingCode(receiver->offeredCode());
        return session.qelSecurity().kind() == Kind::encrypted;
    })) << session.qelSecurity().description();
    ServiceFixture::turn();

    EXPECT_EQ(KGBridgeRedial::rememberedAddress(*defaults, "receiver:B"), "169.254.7.1");
    EXPECT_EQ(
        FileUserDefaults(folder.path() / "defaults.json").stringDictionary(KGBridgeRedial::kAddressesKey),
        (UserDefaults::StringDictionary{{"receiver:B", "169.254.7.1"}}));
    EXPECT_FALSE(UserDefaults::standard().contains(KGBridgeRedial::kAddressesKey));
    EXPECT_FALSE(UserDefaults::standard().contains(PersistedSession::kDefaultsKey));
    session.stop(false);
    spinUntil([&] { return !session.isConnected(); });
}

// Streaming over an interface the inventory's rules leave out (here an Ethernet port with a
// documentation-range address, which the connection path's choice dials from) lists that interface,
// in the summary and for the session: never
// "Not detected" while a session is live.
std::string summary(const KGDisplaySenderService& service) {
    return KGSessionInterfaces::localInterfaceSummaryText(service.localInterfaces(),
                                                          KGDisplaySenderLanguage::english);
}

TEST_F(ServiceRoad, TheInterfaceALiveSessionStreamsOverIsListed) {
    if (!hasPrivateNetwork()) SKIP_MISSING_PART() << "needs the test's own network for an interface";
    ASSERT_TRUE(ip({"link", "add", "eth41", "type", "veth", "peer", "name", "eth42"}));
    ASSERT_TRUE(ip({"addr", "add", "192.0.2.41/24", "dev", "eth41"}));
    ASSERT_TRUE(ip({"link", "set", "eth41", "up"}));
    ASSERT_TRUE(ip({"link", "set", "eth42", "up"}));
    receiver->stop();
    testreceiver::TestReceiverOptions options;
    options.bindAddress = "192.0.2.41";
    options.port = KGDisplaySenderSession::kReceiverPort;
    options.decodeVideo = false;
    receiver = std::make_unique<testreceiver::TestReceiver>(options);
    ASSERT_TRUE(receiver->start());

    auto& service = f.service();
    f.neighbours->networkLink = true;
    EXPECT_EQ(summary(service), "Not detected");
    ASSERT_TRUE(connectFirstSession("192.0.2.41", "192.0.2.41")) << f.session(0).statusText();
    const KGLocalLinkInterface eth41{"eth41", "192.0.2.41", KGTransportKind::networkLink};
    EXPECT_TRUE(spinUntil([&] { return service.localInterfaces() == std::vector{eth41}; }));
    EXPECT_EQ(summary(service), "eth41 · 192.0.2.41 · Network (experimental)");
    EXPECT_EQ(f.session(0).localInterfaceIP(), "192.0.2.41");

    // Once the session ends, the next refresh lists what the inventory finds.
    f.session(0).stop(true);
    ASSERT_TRUE(spinUntil([&] { return !f.session(0).isConnected(); }));
    service.refreshLocalInterfaces(false);
    EXPECT_TRUE(service.localInterfaces().empty());
}
