// A test receiver on 127.0.0.1 (ephemeral port) and a sender identity that talks to it.
#pragma once
#include "SenderPeer.h"
#include "TestReceiver.h"
#include "link/KGMonitorRecords.h"

#include <gtest/gtest.h>

#include <memory>

namespace lumivane::testkit {

class ReceiverFixture : public ::testing::Test {
protected:
    using ms = std::chrono::milliseconds;

    void SetUp() override {
        ASSERT_EQ(qel_sec_global_init(), 0);
        ASSERT_EQ(qel_sec_identity_generate(&senderIdentity, "Studio Mac"), 0);
        options.fixedCode = "246810";
    }

    void startReceiver() {
        receiver = std::make_unique<testreceiver::TestReceiver>(
            options, testreceiver::TestReceiver::Hooks{[this](const std::string& line) {
                                                           std::lock_guard lock(logMutex);
                                                           logLines.push_back(line);
                                                       },
                                                       {}});
        std::string error;
        auto port = receiver->start(&error);
        ASSERT_TRUE(port) << error;
        ASSERT_NE(*port, 0);
    }

    std::unique_ptr<SenderPeer> connectPeer() {
        auto peer = std::make_unique<SenderPeer>(senderIdentity, senderStore);
        EXPECT_TRUE(peer->connect(receiver->port()));
        return peer;
    }

    // Paired (or resumed) and past the hello: the profile has been read.
    std::unique_ptr<SenderPeer> connectSecure(const char* code = "246810") {
        auto peer = connectPeer();
        uint32_t events = peer->handshake(code);
        EXPECT_TRUE(events & QEL_SEC_EV_SECURE) << "events " << events;
        EXPECT_TRUE(peer->send(KGMonitorPacketType::hello, *KGMonitorHelloReceiver{"Studio Mac"}.encode()));
        auto profile = peer->receive();
        EXPECT_TRUE(profile && profile->type == KGMonitorPacketType::displayProfile && profile->sealed);
        return peer;
    }

    testreceiver::TestReceiverSummary
    waitUntil(const std::function<bool(const testreceiver::TestReceiverSummary&)>& p) {
        EXPECT_TRUE(receiver->waitFor(p, ms(5000)));
        return receiver->summary();
    }

    testreceiver::TestReceiverOptions options;
    qel_sec_identity senderIdentity{};
    MemoryPeerStore senderStore;
    std::mutex logMutex;
    std::vector<std::string> logLines;
    // Last, so it stops (and stops logging) before the members it reports into go away.
    std::unique_ptr<testreceiver::TestReceiver> receiver;
};

} // namespace lumivane::testkit
