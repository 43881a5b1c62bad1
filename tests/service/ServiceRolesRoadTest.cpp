// Input roles and the clipboard with real sessions against two test receivers on loopback.
#include "ServiceTestKit.h"

#include "TestReceiver.h"
#include "platform/Pasteboard.h"
#include "platform/sim/MemoryPasteboard.h"
#include "platform/sim/SimPowerEvents.h"
#include "secure/qel_secure.h"
#include "testing/MissingPart.h"
#include "testing/PrivateNetwork.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace lumivane;
using namespace lumivane::testkit;
using namespace std::chrono_literals;
using Role = KGInputControlRole;

namespace {

class RolesRoad : public ::testing::Test {
protected:
    void SetUp() override {
        if (!hasPrivateNetwork())
            SKIP_MISSING_PART() << "needs the fixed port in a private network namespace";
        ASSERT_EQ(qel_sec_global_init(), 0);
        Pasteboard::setShared(pasteboard);
        f.defaults->setString("qv.kgdisplaysender.language", "english");
        f.sessionEnvironment.receiverPort = KGDisplaySenderSession::kReceiverPort;
        f.sessionEnvironment.powerEvents = std::make_shared<SimPowerEvents>();
    }
    void TearDown() override {
        for (auto& receiver : receivers)
            receiver->stop();
        Pasteboard::setShared(nullptr);
    }

    testreceiver::TestReceiver& addReceiver(const std::string& address,
                                            testreceiver::TestReceiverScript script = {}) {
        testreceiver::TestReceiverOptions options;
        options.bindAddress = address;
        options.port = KGDisplaySenderSession::kReceiverPort;
        options.decodeVideo = false;
        options.keystoreService += "." + address;
        options.script = std::move(script);
        receivers.push_back(std::make_unique<testreceiver::TestReceiver>(options));
        std::string error;
        EXPECT_TRUE(receivers.back()->start(&error)) << error;
        return *receivers.back();
    }

    // With `tick`, the fake clock moves along too (the clipboard poll runs on it).
    bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20s,
                   bool tick = false) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (tick) f.clock.advance(std::chrono::milliseconds(10));
        }
        return true;
    }

    bool connect(KGDisplaySenderSession& session, testreceiver::TestReceiver& receiver,
                 const std::string& address) {
        session.setTransportKind(KGTransportKind::networkLink);
        session.setLocalInterfaceIP("127.0.0.1");
        session.setReceiverIP(address);
        session.connect();
        using Kind = QELSecurityState::Kind;
        waitUntil([&] {
            if (session.qelSecurity().kind() == Kind::needsCode && !receiver.offeredCode().empty())
                session.qelSubmitPairingCode(receiver.offeredCode());
            return session.qelSecurity().kind() == Kind::encrypted ||
                   session.statusState().kind() == KGDisplaySenderStatusState::Case::connectionFailed;
        });
        return session.qelSecurity().kind() == Kind::encrypted && session.isConnected();
    }

    std::vector<Role> roles() {
        std::vector<Role> out;
        for (const auto& session : f.service().sessions())
            out.push_back(session->inputControlRole());
        return out;
    }

    ServiceFixture f;
    std::shared_ptr<MemoryPasteboard> pasteboard = std::make_shared<MemoryPasteboard>();
    std::vector<std::unique_ptr<testreceiver::TestReceiver>> receivers;
};

testreceiver::TestReceiverScript switchAfterClipboard() {
    testreceiver::TestReceiverScript script;
    script.clipboardText = "from the iMac";
    script.inputEvents.push_back(KGMonitorInputEvent{.kind = "switchNextTarget"});
    script.actionDelay = 4000ms;
    return script;
}

} // namespace

TEST_F(RolesRoad, TheReceiverHoldingControlHandsItOnAndItsClipboardStaysHere) {
    auto& a = addReceiver("127.0.0.1", switchAfterClipboard());
    auto& b = addReceiver("127.0.0.2");
    auto& service = f.service();
    service.addSession();
    service.setInputControlRole(Role::receiverMaster, f.session(0));
    ASSERT_TRUE(connect(f.session(0), a, "127.0.0.1"));
    ASSERT_TRUE(connect(f.session(1), b, "127.0.0.2"));
    // The clipboard arrives first, then the request to move control to the next session.
    EXPECT_TRUE(waitUntil([&] { return roles() == std::vector<Role>{Role::off, Role::receiverMaster}; }));
    EXPECT_EQ(pasteboard->string(), "from the iMac");
    // Both receivers were told the new mode.
    EXPECT_TRUE(waitUntil([&] {
        auto modes = b.summary().controlsNamed("input control mode");
        return !modes.empty() && modes.back().find("receiverMaster") != std::string::npos;
    }));
    waitUntil([] { return false; }, 500ms);
    // Nothing went back out: no session controls its receiver.
    EXPECT_TRUE(a.summary().controlsNamed("clipboard").empty());
    EXPECT_TRUE(b.summary().controlsNamed("clipboard").empty());
}

TEST_F(RolesRoad, CopiedTextReachesTheControlledReceiverOnce) {
    auto& a = addReceiver("127.0.0.1");
    auto& service = f.service();
    pasteboard->setString("copied before");
    ASSERT_TRUE(connect(f.session(0), a, "127.0.0.1"));
    service.setInputControlRole(Role::senderMaster, f.session(0));
    ASSERT_TRUE(waitUntil([&] { return service.clipboardMonitoringActive(); }));
    pasteboard->setOther();
    waitUntil([] { return false; }, 500ms, true);
    pasteboard->setString("hello iMac");
    ASSERT_TRUE(waitUntil([&] { return a.summary().controlsNamed("clipboard").size() == 1; }, 20s, true));
    pasteboard->setString("hello iMac");
    ASSERT_TRUE(waitUntil([&] { return a.summary().controlsNamed("clipboard").size() == 2; }, 20s, true));
    waitUntil([] { return false; }, 500ms, true);
    const auto sent = a.summary().controlsNamed("clipboard");
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& line : sent)
        EXPECT_NE(line.find("hello iMac"), std::string::npos) << line;
}

TEST_F(RolesRoad, TextOnceTakenFromTheReceiverIsSentWhenThePersonCopiesItLater) {
    testreceiver::TestReceiverScript script;
    script.clipboardText = "from the iMac";
    auto& a = addReceiver("127.0.0.1", script);
    auto& service = f.service();
    auto& session = f.session(0);
    service.setInputControlRole(Role::receiverMaster, session);
    ASSERT_TRUE(connect(session, a, "127.0.0.1"));
    ASSERT_TRUE(waitUntil([&] { return pasteboard->string() == "from the iMac"; }));

    // Control comes back to this computer; the person copies that very text some time later.
    service.setInputControlRole(Role::senderMaster, session);
    ASSERT_TRUE(waitUntil([&] { return service.clipboardMonitoringActive(); }));
    waitUntil([] { return false; }, 300ms, true);
    pasteboard->setString("from the iMac");
    ASSERT_TRUE(waitUntil([&] { return a.summary().controlsNamed("clipboard").size() == 1; }, 20s, true));
    EXPECT_NE(a.summary().controlsNamed("clipboard")[0].find("from the iMac"), std::string::npos);
}
