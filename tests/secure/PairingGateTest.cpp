// The responder's pairing gate across connections: code life, reuse, counting and lock.
#include "SessionFixture.h"

using namespace lumivane::testkit;

namespace {

using PairingGate = SessionFixture;

TEST_F(PairingGate, TickWithdrawsTheCodeExactlyAtExpiry) {
    connect();
    requestCode(1000);
    ASSERT_EQ(gate.code_expires_ms, 61000u);
    EXPECT_EQ(qel_sec_gate_tick(&gate, 60999), 0u);
    EXPECT_EQ(gateCode().size(), 6u);
    EXPECT_EQ(qel_sec_gate_tick(&gate, 61000), uint32_t(QEL_SEC_EV_CODE_GONE));
    EXPECT_EQ(gateCode(), "");
    EXPECT_EQ(qel_sec_gate_tick(&gate, 70000), 0u);
    EXPECT_EQ(qel_sec_gate_tick(nullptr, 70000), 0u);
}

TEST_F(PairingGate, CodesAreSixDigitsOrTheFixedCode) {
    connect();
    requestCode();
    for (char c : gateCode())
        EXPECT_TRUE(c >= '0' && c <= '9');

    gate = qel_sec_gate{};
    gate.fixed_code = "24680135";
    connect();
    requestCode();
    EXPECT_EQ(gateCode(), "246801");
}

TEST_F(PairingGate, LockSecondsAreRoundedUp) {
    struct Case {
        uint64_t left;
        uint32_t seconds;
    };
    for (const Case c : {Case{1500, 2}, Case{1000, 1}, Case{1, 1}, Case{60000, 60}}) {
        SCOPED_TRACE(c.left);
        gate = qel_sec_gate{};
        gate.locked_until_ms = 10000 + c.left;
        connect();
        hello(nullptr, nullptr, 10000);
        EXPECT_EQ(deliver(*init, *resp, 10000), uint32_t(QEL_SEC_EV_LOCKED | QEL_SEC_EV_CLOSED));
        auto failure = resp->take();
        ASSERT_EQ(failure.size(), 1u);
        EXPECT_EQ(failure[0].payload, (Bytes{2, uint8_t(c.seconds >> 8), uint8_t(c.seconds)}));
    }
    gate.locked_until_ms = 10000;
    connect();
    hello(nullptr, nullptr, 10000);
    EXPECT_EQ(deliver(*init, *resp, 10000), uint32_t(QEL_SEC_EV_SHOW_CODE)) << "the lock has ended";
}

TEST_F(PairingGate, DroppingTheConnectionAfterPairBCountsOneAttempt) {
    connect();
    requestCode();
    ASSERT_EQ(qel_sec_submit_code(init->ctx, gateCode().c_str(), &init->out), 0);
    EXPECT_EQ(deliver(*init, *resp), uint32_t(QEL_SEC_EV_CODE_GONE));
    EXPECT_EQ(qel_sec_closed(resp->ctx, 5000), uint32_t(QEL_SEC_EV_WRONG_CODE | QEL_SEC_EV_SHOW_CODE));
    EXPECT_EQ(gate.failures, 1);
    EXPECT_EQ(gate.code_expires_ms, 65000u);
    EXPECT_EQ(qel_sec_closed(resp->ctx, 6000), 0u) << "counted once";
    EXPECT_EQ(gate.failures, 1);
}

TEST_F(PairingGate, ASuccessfulPairingClearsTheFailureCount) {
    connect();
    requestCode();
    typeCode("000000" == gateCode() ? "111111" : "000000");
    EXPECT_EQ(gate.failures, 1);

    connect();
    EXPECT_EQ(hello(), 0u);
    EXPECT_EQ(deliver(*init, *resp), uint32_t(QEL_SEC_EV_SHOW_CODE));
    EXPECT_EQ(deliver(*resp, *init), uint32_t(QEL_SEC_EV_NEED_CODE));
    auto [atInit, atResp] = typeCode(gateCode().c_str());
    EXPECT_EQ(atInit, uint32_t(QEL_SEC_EV_PAIRED));
    EXPECT_EQ(gate.failures, 0);
}

} // namespace
