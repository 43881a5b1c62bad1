// Two devices (a sender as initiator, a receiver as responder) with their own peer
// stores and the receiver's pairing gate; each test opens connections between them.
#pragma once

#include "SecureTestKit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace lumivane::testkit {

class SessionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qel_sec_global_init(), 0);
        ASSERT_EQ(qel_sec_identity_generate(&sender, "Studio Mac"), 0);
        ASSERT_EQ(qel_sec_identity_generate(&receiver, "Kitchen iMac"), 0);
    }

    // A fresh connection: new sessions on both ends.
    void connect(bool allowPairing = true) {
        init = std::make_unique<Side>();
        resp = std::make_unique<Side>();
        allow = allowPairing ? 1 : 0;
        init->ctx = qel_sec_new(0, &sender, senderStore.store(), nullptr, nullptr);
        resp->ctx = qel_sec_new(1, &receiver, receiverStore.store(), &gate, &allow);
        ASSERT_NE(init->ctx, nullptr);
        ASSERT_NE(resp->ctx, nullptr);
    }

    void pairStores() {
        senderStore.put(receiver);
        receiverStore.put(sender);
    }

    // start + hello + reply; returns the initiator's events for the reply.
    uint32_t hello(const char* code = nullptr, const uint8_t* expected = nullptr, uint64_t now = 0) {
        EXPECT_EQ(qel_sec_start(init->ctx, expected, code, &init->out, now), 0);
        EXPECT_EQ(deliver(*init, *resp, now), 0u);
        return deliver(*resp, *init, now);
    }

    // Runs a pairing up to the point where the initiator has asked for the code.
    uint32_t requestCode(uint64_t now = 0) {
        EXPECT_EQ(hello(nullptr, nullptr, now), 0u);
        EXPECT_EQ(qel_sec_state(init->ctx), uint32_t(QEL_SEC_PAIR_REQUESTED));
        uint32_t shown = deliver(*init, *resp, now);
        EXPECT_EQ(shown, uint32_t(QEL_SEC_EV_SHOW_CODE));
        return deliver(*resp, *init, now);
    }

    // The initiator types `code`; returns {initiator events at pairB, responder events at its answer}.
    std::pair<uint32_t, uint32_t> typeCode(const char* code, uint64_t now = 0) {
        EXPECT_EQ(qel_sec_submit_code(init->ctx, code, &init->out), 0);
        uint32_t r1 = deliver(*init, *resp, now);
        uint32_t i = deliver(*resp, *init, now);
        uint32_t r2 = deliver(*init, *resp, now);
        return {i, r1 | r2};
    }

    void finishSecure() {
        EXPECT_EQ(deliver(*init, *resp), uint32_t(QEL_SEC_EV_SECURE));
        EXPECT_EQ(deliver(*resp, *init), uint32_t(QEL_SEC_EV_SECURE));
        ASSERT_TRUE(qel_sec_is_secure(init->ctx));
        ASSERT_TRUE(qel_sec_is_secure(resp->ctx));
    }

    void resume() {
        pairStores();
        connect();
        EXPECT_EQ(hello(), 0u);
        finishSecure();
    }

    std::string gateCode() const { return std::string(gate.code); }

    qel_sec_identity sender{}, receiver{};
    MemoryStore senderStore, receiverStore;
    qel_sec_gate gate{};
    uint32_t allow = 1;
    std::unique_ptr<Side> init, resp;
};

} // namespace lumivane::testkit
