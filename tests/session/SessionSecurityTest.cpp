// Securing a session with the test receiver: first pairing, resuming, wrong codes and the lock,
// the hello time-out, receivers that cannot encrypt, and the step handler's failure table.
#include "SessionTestKit.h"

#include "platform/NetConnection.h"
#include "platform/UserDefaults.h"
#include "platform/sim/FakeClock.h"

using namespace lumivane;
using namespace lumivane::sessiontest;
using Case = KGDisplaySenderStatusState::Case;
using Kind = QELSecurityState::Kind;

namespace {

class SessionSecurity : public SessionFixture {
protected:
    // Dials and waits for the code prompt.
    bool dialToCodePrompt(KGDisplaySenderSession& session) {
        session.connect();
        return waitUntil([&] {
            return session.qelSecurity().kind() == Kind::needsCode && !receiver->offeredCode().empty();
        });
    }
    bool waitStopped(KGDisplaySenderSession& session) {
        return waitUntil([&] { return !session.connection(); });
    }
    static std::string wrong(std::string code) {
        code[0] = code[0] == '9' ? '0' : static_cast<char>(code[0] + 1);
        return code;
    }
    // The code as a person types it in another script: full-width or Arabic-Indic digits.
    static std::string inScript(const std::string& code, const char* const digits[10]) {
        std::string typed;
        for (char c : code)
            typed += digits[c - '0'];
        return typed;
    }
    static constexpr const char* kFullWidth[10] = {"０", "１", "２", "３", "４",
                                                   "５", "６", "７", "８", "９"};
    static constexpr const char* kArabicIndic[10] = {"٠", "١", "٢", "٣", "٤", "٥", "٦", "٧", "٨", "٩"};
};

} // namespace

TEST_F(SessionSecurity, PairsWithTheShownCodeInAnyDigitsThenResumesWithoutOne) {
    // Two receivers of their own identity, one code typed in full-width digits, the other in
    // Arabic-Indic ones.
    const std::pair<const char*, const char* const*> receivers[] = {
        {"com.vellacor.lumivane.test-receiver.one", kFullWidth},
        {"com.vellacor.lumivane.test-receiver.two", kArabicIndic},
    };
    for (const auto& [service, digits] : receivers) {
        SCOPED_TRACE(service);
        auto options = receiverOptions();
        options.keystoreService = service;
        startReceiver(options);
        auto session = makeSession();
        session->setSelectedReceiverID(std::string("receiver:") + service);
        ASSERT_TRUE(dialToCodePrompt(*session)) << session->statusText();
        session->qelSubmitPairingCode(inScript(receiver->offeredCode(), digits));
        ASSERT_TRUE(waitUntil([&] { return session->qelSecurity().kind() == Kind::encrypted; }))
            << session->qelSecurity().description() << " " << session->statusText();
        EXPECT_EQ(log->count(log->connectionLines(), "pairing: paired with Lumivane Test Receiver"), 1u);
        EXPECT_TRUE(hasLogLine("pairing: encrypted session with Lumivane Test Receiver"));
        session->stop(true);
        EXPECT_TRUE(waitForReceiver([](const auto& s) { return s.pairings == 1 && s.connectionsOpen == 0; }));
        receiver->stop();
        log.reset(); // the next capture starts empty
        log = std::make_unique<SessionLogCapture>();
    }
    EXPECT_EQ(store->pairedReceivers().size(), 2u);

    auto options = receiverOptions();
    options.keystoreService = receivers[0].first;
    startReceiver(options);
    auto resumed = makeSession();
    resumed->setSelectedReceiverID(std::string("receiver:") + receivers[0].first);
    bool asked = false;
    resumed->connect();
    ASSERT_TRUE(waitUntil([&] {
        asked = asked || resumed->qelSecurity().kind() == Kind::needsCode;
        return resumed->qelSecurity().kind() == Kind::encrypted;
    }));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(waitForReceiver([](const auto& s) { return s.resumes == 1; }));
}

TEST_F(SessionSecurity, CodesAreTakenOnlyWithSixDigitsAndKeptForTheNextStart) {
    auto session = makeSession();
    session->setReceiverIP("");
    session->qelSubmitPairingCode("12345");
    session->qelSubmitPairingCode("1234567");
    EXPECT_FALSE(session->hasPendingPairingCode());
    EXPECT_EQ(session->qelSecurity().kind(), Kind::none);
    session->qelSubmitPairingCode("12 34-56");
    EXPECT_TRUE(session->hasPendingPairingCode());
    EXPECT_EQ(session->qelSecurity().kind(), Kind::checkingCode);
    // Nothing to dial without an address; a code-expiry while checking does nothing.
    EXPECT_FALSE(session->connection());
    session->qelCodeExpired();
    EXPECT_EQ(session->qelSecurity().kind(), Kind::checkingCode);
    session->qelCancelPairing();
    EXPECT_FALSE(session->hasPendingPairingCode());
    EXPECT_EQ(session->qelSecurity().kind(), Kind::none);
    EXPECT_EQ(session->statusState().kind(), Case::stopped);
}

TEST_F(SessionSecurity, FiveWrongCodesLockPairing) {
    startReceiver(receiverOptions());
    auto session = makeSession();
    for (int attempt = 1; attempt <= 5; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(dialToCodePrompt(*session)) << session->statusText();
        session->qelSubmitPairingCode(wrong(receiver->offeredCode()));
        ASSERT_TRUE(waitStopped(*session));
        EXPECT_EQ(session->qelSecurity(), QELSecurityState::wrongCode());
        EXPECT_EQ(session->statusState().first(), "wrong pairing code");
        EXPECT_EQ(session->statusText(), "Connection failed: wrong pairing code");
    }
    // Then the receiver refuses at once, for a minute.
    session->connect();
    ASSERT_TRUE(waitStopped(*session));
    EXPECT_EQ(session->qelSecurity().kind(), Kind::locked);
    EXPECT_GE(session->qelSecurity().lockSeconds(), 55);
    EXPECT_LE(session->qelSecurity().lockSeconds(), 60);
    EXPECT_EQ(session->statusText(), "Connection failed: pairing locked");
    EXPECT_EQ(receiver->summary().wrongCodes, 5u);
    EXPECT_TRUE(store->pairedReceivers().empty());
}

TEST_F(SessionSecurity, TheHelloTimeOutDowngradesOnlyAReceiverNeverPaired) {
    FakeClock clock;
    auto silentOptions = receiverOptions();
    silentOptions.script.silent = true;

    // Never paired, unencrypted allowed (the default) or turned off.
    struct Row {
        std::optional<bool> allowUnencrypted;
        QELSecurityState security;
        const char* status;
    };
    const Row rows[] = {
        {std::nullopt, QELSecurityState::legacyReceiver(false),
         "the receiver does not support encrypted connections"},
        {false, QELSecurityState::refused(QELSecurityRefusal::unencryptedNotAllowed),
         "unencrypted connections are turned off"},
    };
    startReceiver(silentOptions);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        if (row.allowUnencrypted)
            UserDefaults::standard().setBool(QELPairingStore::kAllowUnencryptedKey, false);
        auto session = makeSession(KGDisplaySenderLanguage::english, &clock);
        session->connect();
        ASSERT_TRUE(waitUntil([&] { return session->qelSecurity().kind() == Kind::negotiating; }));
        clock.advance(2900ms);
        EXPECT_TRUE(session->isConnected());
        clock.advance(100ms);
        EXPECT_EQ(session->qelSecurity(), row.security);
        EXPECT_EQ(session->statusState().first(), row.status);
        EXPECT_FALSE(session->connection());
    }
    UserDefaults::standard().remove(QELPairingStore::kAllowUnencryptedKey);
    receiver->stop();

    // Paired before: the silence ends the session without a downgrade.
    startReceiver(receiverOptions());
    auto paired = makeSession();
    ASSERT_TRUE(connectSecured(*paired));
    paired->stop(true);
    receiver->stop();
    startReceiver(silentOptions);
    auto session = makeSession(KGDisplaySenderLanguage::english, &clock);
    session->connect();
    ASSERT_TRUE(waitUntil([&] { return session->qelSecurity().kind() == Kind::negotiating; }));
    clock.advance(3s);
    EXPECT_EQ(session->qelSecurity(), QELSecurityState::none());
    EXPECT_EQ(session->statusState().first(), "no handshake reply");
    EXPECT_TRUE(hasLogLine("pairing: 127.0.0.1 did not answer the handshake in 3.000000 s; paired before, so "
                           "retrying instead of downgrading"));
}

TEST_F(SessionSecurity, ALegacyReceiverRunsUnencryptedOnlyWhenThePersonAllowsIt) {
    auto options = receiverOptions();
    options.script.legacy = true;
    startReceiver(options);

    UserDefaults::standard().setBool(QELPairingStore::kAllowUnencryptedKey, false);
    auto refused = makeSession();
    refused->connect();
    ASSERT_TRUE(waitUntil([&] { return refused->statusState().kind() == Case::connectionFailed; }));
    EXPECT_EQ(refused->qelSecurity(), QELSecurityState::refused(QELSecurityRefusal::unencryptedNotAllowed));
    refused->qelConnectUnencrypted();
    EXPECT_FALSE(refused->connection());
    EXPECT_FALSE(refused->qelAllowUnencrypted());
    UserDefaults::standard().remove(QELPairingStore::kAllowUnencryptedKey);

    auto session = makeSession();
    session->connect();
    ASSERT_TRUE(waitUntil([&] { return session->statusState().kind() == Case::connectionFailed; }));
    EXPECT_EQ(session->qelSecurity(), QELSecurityState::legacyReceiver(false));
    EXPECT_EQ(session->statusState().first(), "the receiver does not support encrypted connections");
    EXPECT_TRUE(
        hasLogLine("pairing: 127.0.0.1 does not support encrypted connections (previously paired: false)"));

    session->qelConnectUnencrypted();
    ASSERT_TRUE(waitUntil([&] { return session->activeProfile().has_value(); }));
    EXPECT_EQ(session->qelSecurity(), QELSecurityState::unencrypted());
    EXPECT_EQ(session->qelLink()->mode(), QELSecureLink::Mode::plaintext);
    // Hello, brightness and volume leave in the clear; the input-control mode is withheld.
    EXPECT_TRUE(
        waitForReceiver([](const auto& s) { return s.hellos == 2 && !s.controlsNamed("volume").empty(); }));
    EXPECT_TRUE(receiver->summary().controlsNamed("input control mode").empty());

    // The allowance survives an internal stop but not another receiver.
    session->stop(std::nullopt, true, KGDisplaySenderSession::kReasonInternalStop);
    EXPECT_TRUE(session->qelAllowUnencrypted());
    session->setReceiverIP("127.0.0.1");
    EXPECT_TRUE(session->qelAllowUnencrypted());
    session->setReceiverIP("127.0.0.2");
    EXPECT_FALSE(session->qelAllowUnencrypted());
    session->qelConnectUnencrypted();
    session->stop(std::nullopt, true, KGDisplaySenderSession::kReasonInternalStop);
    session->setSelectedReceiverID("receiver:other");
    EXPECT_FALSE(session->qelAllowUnencrypted());
}

TEST_F(SessionSecurity, APlainPacketFromAReceiverPairedBeforeMakesNoUnencryptedOffer) {
    startReceiver(receiverOptions());
    auto paired = makeSession();
    ASSERT_TRUE(connectSecured(*paired));
    paired->stop(true);
    receiver->stop();

    auto options = receiverOptions();
    options.script.legacy = true;
    startReceiver(options);
    auto session = makeSession();
    session->connect();
    ASSERT_TRUE(waitUntil([&] { return session->statusState().kind() == Case::connectionFailed; }));
    EXPECT_EQ(session->qelSecurity(), QELSecurityState::legacyReceiver(true));
    EXPECT_TRUE(hasLogLine("(previously paired: true)"));
}

TEST_F(SessionSecurity, TheFailureTableNamesEveryEnding) {
    startReceiver(receiverOptions());
    struct Row {
        int32_t events, peer, local;
        int64_t lockSeconds;
        QELSecurityState security;
        const char* status;
    };
    const int32_t closed = QEL_SEC_EV_CLOSED;
    using R = QELSecurityRefusal;
    const Row rows[] = {
        {closed | QEL_SEC_EV_WRONG_CODE, 3, 0, 0, QELSecurityState::wrongCode(), "wrong pairing code"},
        {closed | QEL_SEC_EV_LOCKED, 2, 0, 0, QELSecurityState::locked(1), "pairing locked"},
        {closed | QEL_SEC_EV_LOCKED, 2, 0, 30, QELSecurityState::locked(30), "pairing locked"},
        {closed, 4, 0, 0, QELSecurityState::codeExpired(), "pairing code expired"},
        {closed, 8, 6, 0, QELSecurityState::refused(R::notOnCable), "pairing needs the cable"},
        {closed, 8, 0, 0, QELSecurityState::refused(R::receiverKeychain),
         "the iMac cannot read its keychain"},
        {closed, 6, 0, 0, QELSecurityState::refused(R::notOnCable), "pairing needs the cable"},
        {closed, 0, 8, 0, QELSecurityState::refused(R::senderKeychain),
         "this computer's keyring is unavailable"},
        {closed, 5, 0, 0, QELSecurityState::refused(R::version), "protocol version mismatch"},
        {closed, 0, 9, 0, QELSecurityState::none(), "pairing cancelled"},
        {closed, 0, 5, 0, QELSecurityState::refused(R::version), "protocol version mismatch"},
        {closed, 9, 0, 0, QELSecurityState::none(), "pairing cancelled"},
        {closed, 7, 0, 0, QELSecurityState::refused(R::protocolError),
         "handshake failed (local 0, receiver 7)"},
    };
    auto session = makeSession();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        session->connect();
        ASSERT_TRUE(waitUntil([&] { return session->isConnected(); }));
        QELSecureLink::Step step;
        step.events = row.events;
        step.peerError = row.peer;
        step.localError = row.local;
        step.lockSeconds = row.lockSeconds;
        // A step of another link changes nothing.
        session->qelHandle(step,
                           std::make_shared<QELSecureLink>(session->qelLink()->transport(), true, store));
        EXPECT_TRUE(session->isConnected());
        session->qelHandle(step, session->qelLink());
        EXPECT_EQ(session->qelSecurity(), row.security);
        EXPECT_EQ(session->statusState().first(), row.status);
        EXPECT_FALSE(session->connection());
    }
}

// A key exchange that fails right after a fresh pairing ends the session, and a program that ran
// only for that session (the demo) ends with it: the failure record must still reach the receiver
// ahead of the close, on every try.
TEST_F(SessionSecurity, AFailedKeyExchangeAfterAFreshPairingIsToldToTheReceiverEveryTime) {
    constexpr int kTries = 6;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        SCOPED_TRACE(attempt);
        // A receiver of a new identity each time: every try pairs afresh.
        const std::string service = "com.vellacor.lumivane.test-receiver.flip" + std::to_string(attempt);
        auto options = receiverOptions();
        options.keystoreService = service;
        options.script.flipKeyExchange = true;
        startReceiver(options);
        auto session = makeSession();
        session->setSelectedReceiverID("receiver:" + service);
        ASSERT_TRUE(dialToCodePrompt(*session)) << session->statusText();
        session->qelSubmitPairingCode(receiver->offeredCode());
        ASSERT_TRUE(waitStopped(*session)) << session->statusText();
        EXPECT_EQ(session->statusState().first(), "handshake failed (local 7, receiver 0)");
        // What such a program does as it ends.
        session.reset();
        EXPECT_TRUE(NetConnection::cancelAllAndWait(2s));
        EXPECT_TRUE(
            waitForReceiver([](const auto& s) { return s.connectionsOpen == 0 && s.connections == 1; }));
        const auto summary = receiver->summary();
        EXPECT_EQ(summary.pairings, 1u);
        EXPECT_EQ(summary.security, "failed");
        EXPECT_EQ(summary.lastSecureFailure, uint32_t{QEL_SEC_ERR_PROTOCOL}) << summary.lastError;
        receiver->stop();
    }
}

TEST_F(SessionSecurity, AReceiverThatForgotThisComputerIsPairedAfreshOncePerConnect) {
    startReceiver(receiverOptions());
    auto session = makeSession();
    session->connect();
    ASSERT_TRUE(waitUntil([&] { return session->isConnected(); }));
    QELSecureLink::Step forgot;
    forgot.events = QEL_SEC_EV_CLOSED;
    forgot.peerError = QEL_SEC_ERR_NOT_PAIRED;
    session->qelHandle(forgot, session->qelLink());
    EXPECT_TRUE(hasLogLine("pairing: 127.0.0.1 does not know this computer any more; pairing again"));
    // Dialled again at once, asking for a fresh pairing.
    ASSERT_TRUE(session->connection());
    EXPECT_TRUE(session->hasPendingPairingCode());
    ASSERT_TRUE(waitUntil([&] { return session->qelSecurity().kind() == Kind::needsCode; }));

    session->qelHandle(forgot, session->qelLink());
    EXPECT_FALSE(session->connection());
    EXPECT_EQ(session->statusState().first(), "pairing needed");
    EXPECT_TRUE(waitForReceiver([](const auto& s) { return s.connectionsOpen == 0 && s.connections == 2; }));
}

TEST_F(SessionSecurity, AReceiversNameReachesTheLogEscaped) {
    auto options = receiverOptions();
    options.deviceName = "Kitchen\n[qel] forged line\x1b[31m";
    startReceiver(options);
    auto session = makeSession();
    ASSERT_TRUE(connectSecured(*session));
    EXPECT_EQ(session->qelSecurity().receiverName(), options.deviceName);
    bool found = false;
    for (const auto& line : log->connectionLines()) {
        EXPECT_EQ(line.find_first_of("\n\x1b"), std::string::npos) << line;
        found = found || line.starts_with("pairing: encrypted session with Kitchen");
    }
    EXPECT_TRUE(found) << logDump();
}
