#include "SessionTestKit.h"

#include "secure/qel_secure.h"
#include "testing/PrivateNetwork.h"

namespace lumivane::sessiontest {

void SessionFixture::SetUp() {
    ASSERT_EQ(qel_sec_global_init(), 0);
    log = std::make_unique<SessionLogCapture>();
    store = std::make_shared<QELPairingStore>(QELPairingStore::kService);
    port = testkit::hasPrivateNetwork() ? KGDisplaySenderSession::kReceiverPort : 0;
}

void SessionFixture::TearDown() {
    if (receiver) receiver->stop();
    // Lets late main-thread work of stopped sessions run while the captured log still exists.
    spin(50ms);
    log.reset();
}

testreceiver::TestReceiverOptions SessionFixture::receiverOptions() const {
    testreceiver::TestReceiverOptions options;
    options.port = port;
    options.decodeVideo = false;
    return options;
}

void SessionFixture::startReceiver(testreceiver::TestReceiverOptions options) {
    options.port = port;
    receiver = std::make_unique<testreceiver::TestReceiver>(options);
    std::string error;
    auto bound = receiver->start(&error);
    ASSERT_TRUE(bound) << error;
    port = *bound;
}

KGDisplaySenderSession::Environment SessionFixture::environment(Clock* clock) const {
    KGDisplaySenderSession::Environment environment;
    environment.clock = clock;
    environment.services = services;
    environment.pairingStore = store;
    environment.powerEvents = power;
    environment.receiverPort = port;
    return environment;
}

std::unique_ptr<KGDisplaySenderSession> SessionFixture::makeSession(KGDisplaySenderLanguage language,
                                                                    Clock* clock) {
    auto session = std::make_unique<KGDisplaySenderSession>(language, false, false, true, true, false,
                                                            environment(clock));
    session->setTransportKind(KGTransportKind::networkLink);
    session->setLocalInterfaceIP("127.0.0.1");
    session->setReceiverIP("127.0.0.1");
    return session;
}

size_t SessionLogCapture::count(const std::vector<std::string>& lines, const std::string& fragment) const {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.find(fragment) != std::string::npos; });
}

bool SessionFixture::connectSecured(KGDisplaySenderSession& session) {
    using Kind = QELSecurityState::Kind;
    // Seen as it happens: a session whose capture cannot start is encrypted and stopped again
    // within one turn of the loop on a busy machine, before a look between turns would see it.
    bool encrypted = false;
    const auto watch = QObject::connect(&session, &KGDisplaySenderSession::changed, [&] {
        if (session.qelSecurity().kind() == Kind::encrypted) encrypted = true;
    });
    session.connect();
    waitUntil([&] {
        if (session.qelSecurity().kind() == Kind::needsCode && !receiver->offeredCode().empty())
            session.qelSubmitPairingCode(receiver->offeredCode());
        return encrypted ||
               session.statusState().kind() == KGDisplaySenderStatusState::Case::connectionFailed;
    });
    QObject::disconnect(watch);
    return encrypted;
}

bool SessionFixture::waitForReceiver(
    const std::function<bool(const testreceiver::TestReceiverSummary&)>& predicate,
    std::chrono::milliseconds timeout) {
    // The receiver runs on its own thread; the session needs the main thread's events meanwhile.
    return waitUntil([&] { return predicate(receiver->summary()); }, timeout);
}

bool SessionFixture::hasLogLine(const std::string& fragment) const {
    for (const auto& line : log->connectionLines())
        if (line.find(fragment) != std::string::npos) return true;
    return false;
}

std::string SessionFixture::logDump() const {
    std::string all;
    for (const auto& line : log->connectionLines())
        all += line + "\n";
    return all;
}

} // namespace lumivane::sessiontest
