// Whole handshakes between an initiator and a responder session in one process.
#include "SessionFixture.h"

using namespace lumivane::testkit;

namespace {

constexpr uint32_t kWrongCodeNewCode = QEL_SEC_EV_WRONG_CODE | QEL_SEC_EV_SHOW_CODE;

using SessionFlow = SessionFixture;

TEST_F(SessionFlow, PairedDevicesResumeWithNoiseOnly) {
    pairStores();
    connect();
    EXPECT_EQ(qel_sec_state(resp->ctx), uint32_t(QEL_SEC_AWAIT_HELLO));
    ASSERT_EQ(qel_sec_start(init->ctx, receiver.id, nullptr, &init->out, 0), 0);
    auto hello = init->take();
    ASSERT_EQ(hello.size(), 1u);
    EXPECT_EQ(hello[0].type, QEL_SEC_PKT_HELLO);
    EXPECT_EQ(hello[0].payload.size(), 40u);
    EXPECT_EQ(feed(*resp, hello[0]), 0u);
    EXPECT_EQ(deliver(*resp, *init), 0u) << "known receiver, expected id: kk1 without events";
    EXPECT_EQ(qel_sec_state(init->ctx), uint32_t(QEL_SEC_KK1_SENT));
    finishSecure();
    EXPECT_STREQ(qel_sec_peer_name(init->ctx), "Kitchen iMac");
    EXPECT_STREQ(qel_sec_peer_name(resp->ctx), "Studio Mac");
    EXPECT_EQ(std::memcmp(qel_sec_peer_id(init->ctx), receiver.id, 16), 0);
    EXPECT_EQ(senderStore.saves + receiverStore.saves, 0);
}

TEST_F(SessionFlow, FirstPairingWithTheTypedCodeStoresBothKeys) {
    connect();
    EXPECT_EQ(requestCode(), uint32_t(QEL_SEC_EV_NEED_CODE));
    EXPECT_TRUE(qel_sec_is_pairing(init->ctx));
    EXPECT_TRUE(qel_sec_is_pairing(resp->ctx));
    EXPECT_EQ(qel_sec_code_seconds(init->ctx), 60u);
    EXPECT_EQ(qel_sec_code(resp->ctx), gateCode());
    EXPECT_EQ(gateCode().size(), 6u);

    auto [atInit, atResp] = typeCode(gateCode().c_str());
    EXPECT_EQ(atInit, uint32_t(QEL_SEC_EV_PAIRED));
    EXPECT_EQ(atResp, uint32_t(QEL_SEC_EV_CODE_GONE | QEL_SEC_EV_PAIRED | QEL_SEC_EV_SECURE));
    EXPECT_EQ(deliver(*resp, *init), uint32_t(QEL_SEC_EV_SECURE));
    EXPECT_TRUE(senderStore.has(receiver.id));
    EXPECT_TRUE(receiverStore.has(sender.id));
    EXPECT_EQ(gateCode(), "") << "a code serves one attempt";
    EXPECT_EQ(gate.failures, 0);
    EXPECT_STREQ(qel_sec_peer_name(init->ctx), "Kitchen iMac");
    EXPECT_STREQ(qel_sec_peer_name(resp->ctx), "Studio Mac");

    // The stored keys resume on the next connection.
    connect();
    EXPECT_EQ(hello(), 0u);
    finishSecure();
}

TEST_F(SessionFlow, ASuppliedCodeForALiveCodeSkipsTheQuestion) {
    connect();
    EXPECT_EQ(requestCode(0), uint32_t(QEL_SEC_EV_NEED_CODE));
    const std::string code = gateCode();
    EXPECT_EQ(qel_sec_closed(init->ctx, 0), 0u);
    EXPECT_EQ(qel_sec_closed(resp->ctx, 0), 0u) << "no code was used on this connection";

    connect();
    ASSERT_EQ(hello(code.c_str(), nullptr, 20000), 0u);
    EXPECT_EQ(deliver(*init, *resp, 20000), uint32_t(QEL_SEC_EV_SHOW_CODE));
    EXPECT_EQ(gateCode(), code) << "the live code is reused";
    auto answer = resp->take();
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].payload, (Bytes{0x00, 40, 0x00}));
    EXPECT_EQ(feed(*init, answer[0], 20000), 0u);
    EXPECT_EQ(qel_sec_state(init->ctx), uint32_t(QEL_SEC_PAIR_A_SENT));
    EXPECT_EQ(deliver(*init, *resp, 20000), uint32_t(QEL_SEC_EV_CODE_GONE));
    EXPECT_EQ(deliver(*resp, *init), uint32_t(QEL_SEC_EV_PAIRED));
    EXPECT_EQ(deliver(*init, *resp), uint32_t(QEL_SEC_EV_PAIRED | QEL_SEC_EV_SECURE));
    EXPECT_EQ(deliver(*resp, *init), uint32_t(QEL_SEC_EV_SECURE));
}

TEST_F(SessionFlow, ASuppliedCodeIsNotUsedForANewCode) {
    connect();
    ASSERT_EQ(hello("123456"), 0u);
    EXPECT_EQ(deliver(*init, *resp), uint32_t(QEL_SEC_EV_SHOW_CODE));
    EXPECT_EQ(deliver(*resp, *init), uint32_t(QEL_SEC_EV_NEED_CODE)) << "new-code flag set";
}

// A conforming initiator notices the wrong code at pairB and reports it; the responder
// counts the attempt, shows a new code, and locks after the fifth.
TEST_F(SessionFlow, WrongCodesReportedByTheInitiatorLockPairing) {
    for (int attempt = 1; attempt <= 5; attempt++) {
        SCOPED_TRACE(attempt);
        connect();
        const uint64_t now = attempt * 1000;
        EXPECT_EQ(requestCode(now), uint32_t(QEL_SEC_EV_NEED_CODE));
        std::string wrong = gateCode();
        wrong[0] = wrong[0] == '9' ? '0' : char(wrong[0] + 1);
        auto [atInit, atResp] = typeCode(wrong.c_str(), now);
        EXPECT_EQ(atInit, uint32_t(QEL_SEC_EV_WRONG_CODE | QEL_SEC_EV_CLOSED));
        EXPECT_EQ(qel_sec_local_error(init->ctx), uint32_t(QEL_SEC_ERR_WRONG_CODE));
        EXPECT_EQ(qel_sec_peer_error(resp->ctx), uint32_t(QEL_SEC_ERR_WRONG_CODE));
        if (attempt < 5) {
            EXPECT_EQ(atResp, uint32_t(QEL_SEC_EV_CODE_GONE | QEL_SEC_EV_PEER_FAILED | QEL_SEC_EV_CLOSED |
                                       kWrongCodeNewCode));
            EXPECT_EQ(gateCode().size(), 6u);
        } else {
            EXPECT_EQ(atResp, uint32_t(QEL_SEC_EV_CODE_GONE | QEL_SEC_EV_PEER_FAILED | QEL_SEC_EV_CLOSED |
                                       QEL_SEC_EV_LOCKED | QEL_SEC_EV_WRONG_CODE));
            EXPECT_EQ(gateCode(), "");
            EXPECT_EQ(gate.failures, 0);
        }
        EXPECT_FALSE(senderStore.has(receiver.id));
        EXPECT_FALSE(receiverStore.has(sender.id));
    }

    connect();
    ASSERT_EQ(hello(nullptr, nullptr, 15000), 0u);
    EXPECT_EQ(deliver(*init, *resp, 15000), uint32_t(QEL_SEC_EV_LOCKED | QEL_SEC_EV_CLOSED));
    EXPECT_EQ(qel_sec_lock_seconds(resp->ctx), 50u);
    EXPECT_EQ(deliver(*resp, *init),
              uint32_t(QEL_SEC_EV_PEER_FAILED | QEL_SEC_EV_LOCKED | QEL_SEC_EV_CLOSED));
    EXPECT_EQ(qel_sec_lock_seconds(init->ctx), 50u);
    EXPECT_EQ(qel_sec_peer_error_detail(init->ctx), 50u);
}

// An initiator that ignores the failed pairB and sends a pairConfirm anyway: the
// responder detects the wrong code itself.
TEST_F(SessionFlow, WrongCodesDetectedByTheResponderLockPairing) {
    for (int attempt = 1; attempt <= 5; attempt++) {
        SCOPED_TRACE(attempt);
        connect();
        EXPECT_EQ(requestCode(), uint32_t(QEL_SEC_EV_NEED_CODE));
        ASSERT_EQ(qel_sec_submit_code(init->ctx, "000000", &init->out), 0);
        EXPECT_EQ(deliver(*init, *resp), uint32_t(QEL_SEC_EV_CODE_GONE));
        Frame confirm{QEL_SEC_PKT_PAIR_CONFIRM, Bytes(49 + 5, 0x42)};
        const uint32_t ev = feed(*resp, confirm);
        EXPECT_EQ(qel_sec_local_error(resp->ctx), uint32_t(QEL_SEC_ERR_WRONG_CODE));
        EXPECT_EQ(ev, attempt < 5 ? 0x224u : 0x268u);
    }
}

TEST_F(SessionFlow, ACodeUsedAfterItsMinuteHasExpired) {
    connect();
    EXPECT_EQ(requestCode(0), uint32_t(QEL_SEC_EV_NEED_CODE));
    ASSERT_EQ(qel_sec_submit_code(init->ctx, gateCode().c_str(), &init->out), 0);
    EXPECT_EQ(deliver(*init, *resp, 61000), uint32_t(QEL_SEC_EV_CODE_GONE | QEL_SEC_EV_CLOSED));
    EXPECT_EQ(qel_sec_local_error(resp->ctx), uint32_t(QEL_SEC_ERR_CODE_EXPIRED));
    EXPECT_EQ(gateCode(), "");
    EXPECT_EQ(deliver(*resp, *init), uint32_t(QEL_SEC_EV_PEER_FAILED | QEL_SEC_EV_CLOSED));
    EXPECT_EQ(gate.failures, 0) << "an expired code is not a wrong guess";
}

TEST_F(SessionFlow, CancellingTheCodeEntryWithdrawsTheCode) {
    connect();
    EXPECT_EQ(requestCode(), uint32_t(QEL_SEC_EV_NEED_CODE));
    EXPECT_EQ(qel_sec_submit_code(init->ctx, nullptr, &init->out), int32_t(QEL_SEC_EV_CLOSED));
    EXPECT_EQ(qel_sec_local_error(init->ctx), uint32_t(QEL_SEC_ERR_CANCELLED));
    EXPECT_EQ(deliver(*init, *resp),
              uint32_t(QEL_SEC_EV_PEER_FAILED | QEL_SEC_EV_CODE_GONE | QEL_SEC_EV_CLOSED));
    EXPECT_EQ(gateCode(), "");
    EXPECT_EQ(qel_sec_local_error(resp->ctx), 0u);
}

TEST_F(SessionFlow, PairingIsRefusedWhereItIsNotOffered) {
    struct Case {
        const char* label;
        bool allow;
        bool resumeOnly;
        uint32_t code;
    };
    const Case cases[] = {
        {"connection may not pair", false, false, QEL_SEC_ERR_PAIRING_CLOSED},
        {"resume-only session", true, true, QEL_SEC_ERR_CANCELLED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        connect(c.allow);
        if (c.resumeOnly) qel_sec_set_resume_only(init->ctx);
        EXPECT_EQ(hello(), uint32_t(QEL_SEC_EV_CLOSED));
        EXPECT_EQ(qel_sec_local_error(init->ctx), c.code);
        EXPECT_EQ(deliver(*init, *resp), uint32_t(QEL_SEC_EV_PEER_FAILED | QEL_SEC_EV_CLOSED));
        EXPECT_EQ(qel_sec_peer_error(resp->ctx), c.code);
    }
}

TEST_F(SessionFlow, AKnownReceiverThatForgotUsLeadsToPairing) {
    senderStore.put(receiver);
    connect();
    EXPECT_EQ(hello(), 0u);
    EXPECT_EQ(qel_sec_state(init->ctx), uint32_t(QEL_SEC_PAIR_REQUESTED));
}

TEST_F(SessionFlow, KK1FromAnInitiatorTheResponderDoesNotKnowOrWithAnotherKey) {
    for (bool rekeyed : {false, true}) {
        SCOPED_TRACE(rekeyed ? "stored key differs" : "not in the store");
        receiverStore.clear();
        senderStore.clear();
        senderStore.put(receiver);
        if (rekeyed) {
            qel_sec_identity old{};
            qel_sec_identity_generate(&old, "old");
            receiverStore.putKey(sender.id, old.pub, "Studio Mac");
        }
        connect();
        ASSERT_EQ(qel_sec_start(init->ctx, nullptr, nullptr, &init->out, 0), 0);
        deliver(*init, *resp);
        auto reply = resp->take();
        ASSERT_EQ(reply.size(), 1u);
        reply[0].payload[6] = 0; // pretend the receiver knows us so the initiator resumes
        EXPECT_EQ(feed(*init, reply[0]), 0u);
        EXPECT_EQ(deliver(*init, *resp), uint32_t(QEL_SEC_EV_CLOSED));
        EXPECT_EQ(qel_sec_local_error(resp->ctx), uint32_t(QEL_SEC_ERR_NOT_PAIRED));
        EXPECT_EQ(deliver(*resp, *init), uint32_t(QEL_SEC_EV_PEER_FAILED | QEL_SEC_EV_CLOSED));
        EXPECT_EQ(qel_sec_peer_error(init->ctx), uint32_t(QEL_SEC_ERR_NOT_PAIRED));
    }
}

TEST_F(SessionFlow, AnUnexpectedReceiverIsServedAndFlagged) {
    pairStores();
    connect();
    const uint8_t other[16] = {1, 2, 3};
    EXPECT_EQ(hello(nullptr, other), uint32_t(QEL_SEC_EV_ID_CHANGED));
    finishSecure();
}

TEST_F(SessionFlow, StoreFailuresEndTheHandshake) {
    pairStores();
    connect();
    senderStore.failFind = true;
    EXPECT_EQ(hello(), uint32_t(QEL_SEC_EV_CLOSED));
    EXPECT_EQ(qel_sec_local_error(init->ctx), uint32_t(QEL_SEC_ERR_KEYSTORE));

    senderStore.failFind = false;
    receiverStore.failFind = true;
    connect();
    ASSERT_EQ(qel_sec_start(init->ctx, nullptr, nullptr, &init->out, 0), 0);
    EXPECT_EQ(deliver(*init, *resp), uint32_t(QEL_SEC_EV_CLOSED));
    EXPECT_EQ(qel_sec_local_error(resp->ctx), uint32_t(QEL_SEC_ERR_KEYSTORE));

    receiverStore.clear();
    senderStore.clear();
    senderStore.failSave = true;
    connect();
    EXPECT_EQ(requestCode(), uint32_t(QEL_SEC_EV_NEED_CODE));
    auto [atInit, atResp] = typeCode(gateCode().c_str());
    EXPECT_EQ(atInit, uint32_t(QEL_SEC_EV_CLOSED));
    EXPECT_EQ(qel_sec_local_error(init->ctx), uint32_t(QEL_SEC_ERR_KEYSTORE));
    // The code was spent, so the receiver counts the unfinished attempt.
    EXPECT_EQ(atResp, uint32_t(QEL_SEC_EV_CODE_GONE | kWrongCodeNewCode | QEL_SEC_EV_PEER_FAILED |
                               QEL_SEC_EV_CLOSED));
    EXPECT_FALSE(receiverStore.has(sender.id));
}

TEST_F(SessionFlow, ShortOutputBuffers) {
    pairStores();
    connect();
    init->reset(40);
    EXPECT_EQ(qel_sec_start(init->ctx, nullptr, nullptr, &init->out, 0), -1);
    EXPECT_EQ(init->out.len, 0u);
    EXPECT_EQ(qel_sec_state(init->ctx), uint32_t(QEL_SEC_IDLE));
    init->reset();
    ASSERT_EQ(qel_sec_start(init->ctx, nullptr, nullptr, &init->out, 0), 0);

    resp->reset(44); // one byte short of the reply
    EXPECT_EQ(deliver(*init, *resp), uint32_t(QEL_SEC_EV_CLOSED));
    EXPECT_EQ(resp->out.len, 0u) << "no failure message either";
    EXPECT_EQ(qel_sec_local_error(resp->ctx), uint32_t(QEL_SEC_ERR_PROTOCOL));
}

} // namespace

// Each side names the other on standard error once paired. The name is the other device's
// choice: shown by the log's rule, nothing in it can drive an 8-bit terminal (C1 controls, as a
// byte or as UTF-8), reorder the line (direction controls) or break it.
TEST_F(SessionFlow, APeersNameReachesStandardErrorEscapedAsInTheLog) {
    struct Case {
        const char* name;
        const char* shown;
    };
    const Case cases[] = {
        {"Kitchen iMac", "Kitchen iMac"},
        {"\x9B"
         "31mred",
         "\uFFFD31mred"}, // CSI as one byte, which is no UTF-8
        {"\xC2\x9B"
         "31mred",
         "\\u009B31mred"}, // CSI as U+009B
        {"a\xC2\x85"
         "b\xC2\x80",
         "a\\u0085b\\u0080"},
        {"\xE2\x80\xAE"
         "gpj.exe",
         "\\u202Egpj.exe"}, // right-to-left override
        {"\xE2\x81\xA6x\xE2\x81\xA9\xE2\x80\x8F\xD8\x9C", "\\u2066x\\u2069\\u200F\\u061C"},
        {"one\xE2\x80\xA8two\xE2\x80\xA9three", "one\\u2028two\\u2029three"},
        {"\x1B[2J\r\n[sec] forged\x7F", "\\x1B[2J\u23CE[sec] forged\\x7F"},
        {"B\xC3\xBCro \xE5\x8C\x97\xE4\xBA\xAC", "B\xC3\xBCro \xE5\x8C\x97\xE4\xBA\xAC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        ASSERT_EQ(qel_sec_identity_generate(&sender, c.name), 0);
        ASSERT_EQ(qel_sec_identity_generate(&receiver, c.name), 0);
        connect();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(requestCode(), uint32_t(QEL_SEC_EV_NEED_CODE));
        auto [atInit, atResp] = typeCode(gateCode().c_str());
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(atInit, uint32_t(QEL_SEC_EV_PAIRED));
        const std::string line = std::string("[sec] paired with \"") + c.shown + "\"\n";
        EXPECT_EQ(err, line + line);
    }
}
