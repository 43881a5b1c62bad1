// The service with a real session against the test receiver on loopback.
#include "ServiceTestKit.h"

#include "TestReceiver.h"
#include "link/KGMonitorRecords.h"
#include "platform/sim/SimPowerEvents.h"
#include "secure/qel_secure.h"
#include "support/KGLocalizationStore.h"
#include "testing/EventLoop.h"
#include "testing/PrivateNetwork.h"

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
    bool connectFirstSession() {
        auto& session = f.session(0);
        session.setTransportKind(KGTransportKind::networkLink);
        session.setLocalInterfaceIP("127.0.0.1");
        session.setReceiverIP("127.0.0.1");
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
