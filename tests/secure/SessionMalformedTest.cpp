// Hand-built and out-of-place messages for every receive step of both roles.
#include "SessionFixture.h"

#include <sodium.h>

#include <functional>

using namespace lumivane::testkit;

namespace {

enum class Stage {
    HelloSent,
    PairRequested,
    PairASent,
    Kk1Sent,
    Secure,
    AwaitHello,
    Replied,
    CodeOffered,
    PairBSent
};

Bytes helloPayload(uint8_t version, const Bytes& suites, const uint8_t id[16]) {
    Bytes p = {'Q', 'E', 'L', 'S', version, uint8_t(suites.size())};
    p.insert(p.end(), suites.begin(), suites.end());
    p.push_back(0);
    p.insert(p.end(), id, id + 16);
    p.insert(p.end(), 16, 0x77);
    return p;
}

Bytes replyPayload(uint8_t version, uint8_t suite) {
    Bytes p = {'Q', 'E', 'L', 'S', version, suite, 1, 1};
    p.insert(p.end(), 32, 0x33);
    return p;
}

Bytes validPoint() {
    Bytes p(32);
    crypto_core_ristretto255_random(p.data());
    return p;
}

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class SessionMalformed : public SessionFixture {
protected:
    // Brings a fresh connection to `stage` through real messages; returns the side under test.
    Side& reach(Stage stage) {
        gate = qel_sec_gate{};
        senderStore.clear();
        receiverStore.clear();
        switch (stage) {
        case Stage::HelloSent:
            connect();
            EXPECT_EQ(qel_sec_start(init->ctx, nullptr, nullptr, &init->out, 0), 0);
            break;
        case Stage::PairRequested:
            connect();
            hello();
            break;
        case Stage::PairASent:
            connect();
            requestCode();
            EXPECT_EQ(qel_sec_submit_code(init->ctx, "123456", &init->out), 0);
            break;
        case Stage::Kk1Sent:
            pairStores();
            connect();
            hello();
            break;
        case Stage::Secure:
        case Stage::AwaitHello:
            if (stage == Stage::Secure)
                resume();
            else
                connect();
            break;
        case Stage::Replied:
            pairStores();
            connect();
            EXPECT_EQ(qel_sec_start(init->ctx, nullptr, nullptr, &init->out, 0), 0);
            deliver(*init, *resp);
            break;
        case Stage::CodeOffered:
            connect();
            requestCode();
            break;
        case Stage::PairBSent:
            connect();
            requestCode();
            EXPECT_EQ(qel_sec_submit_code(init->ctx, "123456", &init->out), 0);
            deliver(*init, *resp);
            break;
        }
        init->take();
        resp->take();
        bool initiatorSide = stage <= Stage::Secure && stage != Stage::AwaitHello;
        return initiatorSide ? *init : *resp;
    }
};

struct Case {
    const char* label;
    Stage stage;
    std::function<Frame(const qel_sec_identity& sender)> frame;
    uint32_t events;
    uint32_t sentCode; // 0: nothing is sent back
};

Frame of(uint8_t type, Bytes payload) {
    return Frame{type, std::move(payload)};
}

TEST_F(SessionMalformed, EachReceiveStepRefusesBadInput) {
    const uint32_t closed = QEL_SEC_EV_CLOSED;
    const uint32_t counted = QEL_SEC_EV_WRONG_CODE | QEL_SEC_EV_SHOW_CODE | closed;
    const Case cases[] = {
        {"reply of 39 bytes", Stage::HelloSent,
         [](auto&) {
             auto p = replyPayload(2, 1);
             p.pop_back();
             return of(0x51, p);
         },
         closed, 7},
        {"reply with another magic", Stage::HelloSent,
         [](auto&) {
             auto p = replyPayload(2, 1);
             p[0] = 'X';
             return of(0x51, p);
         },
         closed, 7},
        {"reply version 3", Stage::HelloSent, [](auto&) { return of(0x51, replyPayload(3, 1)); }, closed, 5},
        {"reply suite 2", Stage::HelloSent, [](auto&) { return of(0x51, replyPayload(2, 2)); }, closed, 5},
        {"answer before request", Stage::HelloSent,
         [](auto&) {
             return of(0x53, {0, 60, 1});
         },
         closed, 7},
        {"unknown type", Stage::HelloSent, [](auto&) { return of(0x59, {}); }, closed, 7},
        {"answer of one byte", Stage::PairRequested, [](auto&) { return of(0x53, {60}); }, closed, 7},
        {"pairB of 31 bytes", Stage::PairASent, [](auto&) { return of(0x55, Bytes(31, 1)); }, closed, 7},
        {"pairB with identity share", Stage::PairASent, [](auto&) { return of(0x55, Bytes(32 + 49, 0)); },
         closed, 7},
        {"pairB with short sealed identity", Stage::PairASent,
         [](auto&) { return of(0x55, concat(validPoint(), Bytes(48, 1))); }, closed | QEL_SEC_EV_WRONG_CODE,
         3},
        {"pairB with long sealed identity", Stage::PairASent,
         [](auto&) { return of(0x55, concat(validPoint(), Bytes(114, 1))); }, closed | QEL_SEC_EV_WRONG_CODE,
         3},
        {"kk2 of 47 bytes", Stage::Kk1Sent, [](auto&) { return of(0x58, Bytes(47, 9)); }, closed, 7},
        {"kk2 that does not authenticate", Stage::Kk1Sent, [](auto&) { return of(0x58, Bytes(48, 9)); },
         closed, 7},
        {"handshake message when secure", Stage::Secure, [](auto&) { return of(0x51, replyPayload(2, 1)); },
         closed, 7},
        {"empty failure", Stage::HelloSent, [](auto&) { return of(0x5E, {}); },
         QEL_SEC_EV_PEER_FAILED | closed, 0},
        {"lock failure", Stage::HelloSent,
         [](auto&) {
             return of(0x5E, {2, 0, 45});
         },
         QEL_SEC_EV_PEER_FAILED | QEL_SEC_EV_LOCKED | closed, 0},

        {"hello of 5 bytes", Stage::AwaitHello,
         [](auto&) {
             return of(0x50, {'Q', 'E', 'L', 'S', 2});
         },
         closed, 7},
        {"hello with another magic", Stage::AwaitHello,
         [](auto& s) {
             auto p = helloPayload(2, {1}, s.id);
             p[3] = 'T';
             return of(0x50, p);
         },
         closed, 7},
        {"hello shorter than its suites", Stage::AwaitHello,
         [](auto& s) {
             auto p = helloPayload(2, {1, 2, 3}, s.id);
             p.pop_back();
             return of(0x50, p);
         },
         closed, 7},
        {"hello without suites", Stage::AwaitHello,
         [](auto& s) { return of(0x50, helloPayload(2, {}, s.id)); }, closed, 5},
        {"hello with suite 2 only", Stage::AwaitHello,
         [](auto& s) { return of(0x50, helloPayload(2, {2}, s.id)); }, closed, 5},
        {"hello version 1", Stage::AwaitHello, [](auto& s) { return of(0x50, helloPayload(1, {1}, s.id)); },
         closed, 5},
        {"hello with suites 2 and 1", Stage::AwaitHello,
         [](auto& s) {
             return of(0x50, helloPayload(2, {2, 1}, s.id));
         },
         0, 0},
        {"hello version 3", Stage::AwaitHello, [](auto& s) { return of(0x50, helloPayload(3, {1}, s.id)); },
         0, 0},
        {"pairA before request", Stage::Replied, [](auto&) { return of(0x54, validPoint()); }, closed, 7},
        {"kk1 of 47 bytes", Stage::Replied, [](auto&) { return of(0x57, Bytes(47, 1)); }, closed, 1},
        {"pairA of 31 bytes", Stage::CodeOffered, [](auto&) { return of(0x54, Bytes(31, 1)); }, closed, 7},
        {"pairA with identity share", Stage::CodeOffered, [](auto&) { return of(0x54, Bytes(32, 0)); },
         counted, 7},
        {"pairA with non-canonical share", Stage::CodeOffered,
         [](auto&) { return of(0x54, Bytes(32, 0xff)); }, counted, 7},
        {"kk1 instead of confirm", Stage::PairBSent, [](auto&) { return of(0x57, Bytes(48, 1)); }, counted,
         7},
        {"confirm of 48 bytes", Stage::PairBSent, [](auto&) { return of(0x56, Bytes(48, 1)); }, counted, 3},
        {"cancel while the code is used", Stage::PairBSent,
         [](auto&) {
             return of(0x5E, {9, 0, 0});
         },
         counted | QEL_SEC_EV_PEER_FAILED, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Side& side = reach(c.stage);
        const uint32_t events = feed(side, c.frame(sender));
        EXPECT_EQ(events, c.events) << std::hex << events;
        auto sent = side.take();
        if (c.sentCode != 0) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].type, QEL_SEC_PKT_FAILURE);
            EXPECT_EQ(sent[0].payload, (Bytes{uint8_t(c.sentCode), 0, 0}));
            EXPECT_EQ(qel_sec_local_error(side.ctx), c.sentCode);
        } else if (events & QEL_SEC_EV_CLOSED) {
            EXPECT_TRUE(sent.empty()) << "a received failure is never answered";
            EXPECT_EQ(qel_sec_local_error(side.ctx), 0u);
        }
        if (events & QEL_SEC_EV_CLOSED) {
            EXPECT_EQ(qel_sec_state(side.ctx), uint32_t(QEL_SEC_CLOSED));
            EXPECT_EQ(feed(side, c.frame(sender)), uint32_t(QEL_SEC_EV_CLOSED)) << "closed is final";
            EXPECT_TRUE(side.take().empty());
        }
    }
}

TEST_F(SessionMalformed, ReceivedFailureDetailsAreReported) {
    Side& side = reach(Stage::HelloSent);
    EXPECT_EQ(feed(side, of(0x5E, {2, 0, 45})),
              uint32_t(QEL_SEC_EV_PEER_FAILED | QEL_SEC_EV_LOCKED | QEL_SEC_EV_CLOSED));
    EXPECT_EQ(qel_sec_lock_seconds(side.ctx), 45u);
    EXPECT_EQ(qel_sec_peer_error_detail(side.ctx), 45u);

    Side& again = reach(Stage::HelloSent);
    feed(again, of(0x5E, {}));
    EXPECT_EQ(qel_sec_peer_error(again.ctx), 7u);
    EXPECT_EQ(qel_sec_peer_error_detail(again.ctx), 0u);
}

TEST_F(SessionMalformed, RefusedCallsLeaveTheSessionWaiting) {
    Side& side = reach(Stage::PairRequested);
    resp->take();
    ASSERT_EQ(qel_sec_start(init->ctx, nullptr, nullptr, &init->out, 0), -1) << "start twice";
    EXPECT_EQ(qel_sec_submit_code(init->ctx, "123456", &init->out), -1) << "not waiting for a code yet";
    (void)side;
    connect();
    hello();
    deliver(*init, *resp);
    EXPECT_EQ(deliver(*resp, *init), uint32_t(QEL_SEC_EV_NEED_CODE));
    for (const char* bad : {"12345", "1234567", "12a456", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(qel_sec_submit_code(init->ctx, bad, &init->out), -1);
        EXPECT_EQ(qel_sec_state(init->ctx), uint32_t(QEL_SEC_AWAIT_CODE));
        EXPECT_EQ(init->out.len, 0u);
    }
    EXPECT_EQ(qel_sec_submit_code(nullptr, "123456", &init->out), -1);
    EXPECT_EQ(qel_sec_submit_code(resp->ctx, "123456", &resp->out), -1) << "responders take no code";
    EXPECT_EQ(qel_sec_handle(nullptr, 0x50, nullptr, 0, &init->out, 0), uint32_t(QEL_SEC_EV_CLOSED));
    EXPECT_EQ(qel_sec_new(1, &receiver, receiverStore.store(), nullptr, nullptr), nullptr)
        << "responder without gate";
    EXPECT_EQ(qel_sec_new(0, nullptr, receiverStore.store(), nullptr, nullptr), nullptr);
    EXPECT_STREQ(qel_sec_peer_name(nullptr), "");
    EXPECT_EQ(qel_sec_peer_id(nullptr), nullptr);
}

} // namespace
