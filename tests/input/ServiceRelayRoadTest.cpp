// The service's armed relay on a private X server: keys and motion posted with XTest arrive as
// input-event records at the test receiver that the controlling session is connected to.
#include "XClient.h"
#include "XDisplayMain.h"
#include "service/ServiceTestKit.h"

#include "TestReceiver.h"
#include "input/KGInputRelayController.h"
#include "platform/Pasteboard.h"
#include "platform/linux/X11InputFeed.h"
#include "platform/linux/XcbEventSystem.h"
#include "platform/sim/MemoryPasteboard.h"
#include "platform/sim/SimPowerAssertions.h"
#include "platform/sim/SimPowerEvents.h"
#include "secure/qel_secure.h"
#include "testing/EventLoop.h"
#include "testing/MissingPart.h"
#include "testing/PrivateNetwork.h"

#include <gtest/gtest.h>

using namespace lumivane;
using namespace lumivane::testkit;
using namespace std::chrono_literals;

namespace {

// Stand-alone neighbours whose relay listens to the test display and, since the test is the
// "hardware" here, relays what XTest posts.
class XRelayNeighbours final : public KGServiceNeighbours {
public:
    std::shared_ptr<KGInputRelayPort> makeInputRelay() override {
        X11InputFeed::Options options;
        options.relaySyntheticInput = true;
        options.events = std::make_shared<XcbEventSystem>(testDisplay());
        KGInputRelayController::Parts parts;
        parts.feed = std::make_unique<X11InputFeed>(options);
        parts.assertions = std::make_shared<SimPowerAssertions>();
        parts.powerEvents = std::make_shared<SimPowerEvents>();
        auto relay = std::make_shared<KGInputRelayController>(std::move(parts));
        controller = relay.get();
        return relay;
    }
    KGInputRelayController* controller = nullptr;
};

TEST(ServiceRelayRoad, XTestKeysAndMotionReachTheControlledReceiver) {
    if (!hasPrivateNetwork()) SKIP_MISSING_PART() << "needs the fixed port in a private network namespace";
    ASSERT_EQ(qel_sec_global_init(), 0);
    Pasteboard::setShared(std::make_shared<MemoryPasteboard>());
    testreceiver::TestReceiverOptions options;
    options.port = KGDisplaySenderSession::kReceiverPort;
    options.decodeVideo = false;
    testreceiver::TestReceiver receiver(options);
    std::string error;
    ASSERT_TRUE(receiver.start(&error)) << error;

    ServiceFixture f;
    auto neighbours = std::make_shared<XRelayNeighbours>();
    f.otherNeighbours = neighbours;
    f.defaults->setString("qv.kgdisplaysender.language", "english");
    f.sessionEnvironment.receiverPort = KGDisplaySenderSession::kReceiverPort;
    f.sessionEnvironment.powerEvents = std::make_shared<SimPowerEvents>();
    auto& service = f.service();
    auto& session = f.session(0);
    session.setTransportKind(KGTransportKind::networkLink);
    session.setLocalInterfaceIP("127.0.0.1");
    session.setReceiverIP("127.0.0.1");
    session.connect();
    using Kind = QELSecurityState::Kind;
    ASSERT_TRUE(spinUntil([&] {
        if (session.qelSecurity().kind() == Kind::needsCode && !receiver.offeredCode().empty())
            session.qelSubmitPairingCode(receiver.offeredCode());
        return session.qelSecurity().kind() == Kind::encrypted && session.isConnected();
    }));

    service.setInputControlRole(KGInputControlRole::senderMaster, session);
    ASSERT_TRUE(spinUntil([&] { return neighbours->controller && neighbours->controller->running(); }));

    XClient hardware(testDisplay());
    hardware.warp(300, 300);
    hardware.key(38, true); // A: the wire's 0
    hardware.key(38, false);
    hardware.moveBy(6, -4);
    auto inputs = [&] { return receiver.summary().controlsNamed("input event"); };
    ASSERT_TRUE(spinUntil([&] { return inputs().size() >= 3; })) << inputs().size();
    const auto sent = inputs();
    EXPECT_NE(sent[0].find(R"({"kind":"keyDown","keyCode":0})"), std::string::npos) << sent[0];
    EXPECT_NE(sent[1].find(R"({"kind":"keyUp","keyCode":0})"), std::string::npos) << sent[1];
    EXPECT_NE(sent[2].find(R"({"kind":"move","dx":6,"dy":-4})"), std::string::npos) << sent[2];

    service.setInputControlRole(KGInputControlRole::off, session);
    EXPECT_FALSE(neighbours->controller->running());
    receiver.stop();
    Pasteboard::setShared(nullptr);
}

} // namespace
