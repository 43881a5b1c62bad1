// Sealed records over a real handshake, and the plaintext policy.
#include "SessionFixture.h"

using namespace lumivane::testkit;

namespace {

class Records : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        resume();
    }

    Bytes seal(qel_sec* ctx, uint8_t type, const Bytes& payload) {
        Bytes out(payload.size() + QEL_SEC_RECORD_OVERHEAD);
        size_t len = 0;
        EXPECT_EQ(qel_sec_seal(ctx, type, payload.data(), payload.size(), out.data(), out.size(), &len), 0);
        EXPECT_EQ(len, out.size());
        return out;
    }

    // Opens a whole framed record; the body is everything after the type byte.
    int open(qel_sec* ctx, Bytes record, uint8_t& type, Bytes& payload) {
        uint8_t* p = nullptr;
        size_t n = 0;
        int rc = qel_sec_open(ctx, record.data() + 5, record.size() - 5, &type, &p, &n);
        if (rc == 0) payload.assign(p, p + n);
        return rc;
    }
};

TEST_F(Records, SealedRecordsCrossInBothDirections) {
    for (size_t size : {size_t(0), size_t(1), size_t(1000), size_t(70000)}) {
        SCOPED_TRACE(size);
        Bytes payload(size);
        for (size_t i = 0; i < size; i++)
            payload[i] = uint8_t(i * 7);
        Bytes record = seal(init->ctx, 0x33, payload);
        const uint32_t frame =
            (uint32_t(record[0]) << 24) | (uint32_t(record[1]) << 16) | (record[2] << 8) | record[3];
        EXPECT_EQ(frame, size + 18);
        EXPECT_EQ(record[4], QEL_SEC_PKT_SEALED);
        uint8_t type = 0;
        Bytes back;
        ASSERT_EQ(open(resp->ctx, record, type, back), 0);
        EXPECT_EQ(type, 0x33);
        EXPECT_EQ(back, payload);

        Bytes reply = seal(resp->ctx, 0x11, payload);
        ASSERT_EQ(open(init->ctx, reply, type, back), 0);
        EXPECT_EQ(type, 0x11);
        EXPECT_EQ(back, payload);
    }
}

TEST_F(Records, SealingInPlaceMatchesSealingFromACopy) {
    Bytes payload = {1, 2, 3, 4, 5};
    Bytes buf(payload.size() + QEL_SEC_RECORD_OVERHEAD);
    std::copy(payload.begin(), payload.end(), buf.begin() + 6);
    size_t len = 0;
    ASSERT_EQ(qel_sec_seal(init->ctx, 0x21, buf.data() + 6, payload.size(), buf.data(), buf.size(), &len), 0);
    uint8_t type = 0;
    Bytes back;
    ASSERT_EQ(open(resp->ctx, buf, type, back), 0);
    EXPECT_EQ(back, payload);
}

TEST_F(Records, ShortBufferIsRefusedWithoutUsingACounter) {
    Bytes payload(10, 1), out(31);
    size_t len = 0;
    EXPECT_EQ(qel_sec_seal(init->ctx, 0x21, payload.data(), payload.size(), out.data(), out.size(), &len),
              -1);
    Bytes record = seal(init->ctx, 0x21, payload);
    uint8_t type = 0;
    Bytes back;
    EXPECT_EQ(open(resp->ctx, record, type, back), 0) << "the refused seal did not advance the counter";
}

TEST_F(Records, ReorderedRecordsCloseTheSession) {
    Bytes first = seal(init->ctx, 0x21, {1});
    Bytes second = seal(init->ctx, 0x21, {2});
    uint8_t type = 0;
    Bytes back;
    EXPECT_EQ(open(resp->ctx, second, type, back), -1);
    EXPECT_EQ(qel_sec_state(resp->ctx), uint32_t(QEL_SEC_CLOSED));
    EXPECT_EQ(open(resp->ctx, first, type, back), -1) << "closed for good";
}

TEST_F(Records, TamperingClosesAndRefusesEverythingAfter) {
    for (size_t flip : {size_t(5), size_t(6), size_t(21)}) {
        SCOPED_TRACE(flip);
        resume();
        Bytes record = seal(init->ctx, 0x36, {9, 9});
        record[flip] ^= 0x01;
        uint8_t type = 0;
        Bytes back;
        EXPECT_EQ(open(resp->ctx, record, type, back), -1);
        Bytes out(64);
        size_t len = 0;
        EXPECT_EQ(qel_sec_seal(resp->ctx, 0x11, nullptr, 0, out.data(), out.size(), &len), -1);
        EXPECT_EQ(open(resp->ctx, seal(init->ctx, 0x36, {}), type, back), -1);
    }
}

TEST_F(Records, BodyLengthLimits) {
    Bytes body(16, 0);
    uint8_t type = 0;
    uint8_t* p = nullptr;
    size_t n = 0;
    EXPECT_EQ(qel_sec_open(resp->ctx, body.data(), body.size(), &type, &p, &n), -1);
    EXPECT_TRUE(qel_sec_is_secure(resp->ctx)) << "a short body is refused without closing";

    Bytes empty = seal(init->ctx, 0x30, {});
    EXPECT_EQ(empty.size(), 22u);
    EXPECT_EQ(qel_sec_open(resp->ctx, empty.data() + 5, 17, &type, &p, &n), 0);
    EXPECT_EQ(type, 0x30);
    EXPECT_EQ(n, 0u);
}

TEST_F(Records, NothingIsSealedOutsideASecureSessionOrAfterClose) {
    connect();
    Bytes out(64);
    size_t len = 0;
    EXPECT_EQ(qel_sec_seal(init->ctx, 0x30, nullptr, 0, out.data(), out.size(), &len), -1);
    resume();
    EXPECT_EQ(qel_sec_closed(init->ctx, 0), 0u);
    EXPECT_EQ(qel_sec_seal(init->ctx, 0x30, nullptr, 0, out.data(), out.size(), &len), -1);
    EXPECT_EQ(qel_sec_seal(nullptr, 0x30, nullptr, 0, out.data(), out.size(), &len), -1);
}

TEST(PlaintextPolicy, OnlyPictureSoundPointerAndControlsTravelInTheClear) {
    struct Case {
        uint8_t type;
        int direction;
        int allowed;
    };
    const Case cases[] = {
        {0x33, 1, 0}, {0x36, 0, 0}, {0x5F, 1, 0}, {0x11, 0, 1}, {0x11, 1, 0}, {0x38, 0, 1}, {0x38, 1, 1},
        {0x34, 1, 0}, {0x13, 1, 0}, {0x13, 0, 0}, {0x21, 1, 1}, {0x21, 0, 0}, {0x40, 1, 1}, {0x50, 1, 0},
        {0x30, 0, 1}, {0x31, 0, 1}, {0x10, 1, 1}, {0x10, 0, 0}, {0x38, 2, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qel_sec_plaintext_allowed(c.type, c.direction), c.allowed)
            << std::hex << int(c.type) << " direction " << c.direction;
}

} // namespace
