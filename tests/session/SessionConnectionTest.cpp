// Dialling the test receiver: connect, refused and unanswered dials, the connect watchdog, route
// loss on a veth pair, and the person's stop.
#include "NetTestSupport.h"
#include "SessionTestKit.h"

#include "platform/sim/FakeClock.h"
#include "testing/MissingPart.h"
#include "testing/PrivateNetwork.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace lumivane;
using namespace lumivane::sessiontest;
using Case = KGDisplaySenderStatusState::Case;

namespace {

class SessionConnection : public SessionFixture {};

// A listener whose accept queue is full: the kernel drops every further SYN, so a dial hangs.
struct SilentListener {
    std::unique_ptr<nettest::Listener> listener;
    std::vector<int> fillers;

    explicit SilentListener(uint16_t port) {
        listener = std::make_unique<nettest::Listener>("127.0.0.1", port, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < 2; ++i) {
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers.push_back(fd);
        }
        std::this_thread::sleep_for(200ms); // the fillers' handshakes finish
    }
    ~SilentListener() {
        for (int fd : fillers)
            ::close(fd);
    }
};

std::string dialed(uint16_t port, const std::string& address = "127.0.0.1") {
    return "dialed " + address + ":" + std::to_string(port) + " from " + address;
}

} // namespace

TEST_F(SessionConnection, DialsSecuresAndThePersonsStopTearsDownOnce) {
    startReceiver(receiverOptions());
    auto hooks = std::make_shared<RecordingCaptureHooks>();
    auto session = makeSession();
    session->setCaptureHooks(hooks);
    ASSERT_TRUE(connectSecured(*session)) << session->statusText() << "\n" << logDump();
    EXPECT_TRUE(session->isConnected());
    EXPECT_EQ(session->qelSecurity().receiverName(), "Lumivane Test Receiver");
    ASSERT_TRUE(waitUntil([&] { return session->activeProfile().has_value(); }));
    EXPECT_EQ(session->statusState().kind(), Case::waitingDisplayProfile);
    EXPECT_EQ(hooks->count("profile"), 1u);
    EXPECT_TRUE(hasLogLine("connect: dialing 127.0.0.1:" + std::to_string(port) +
                           " from 127.0.0.1 (unknown interface) transport=networkLink"));
    EXPECT_TRUE(hasLogLine("connect: ready — 127.0.0.1 via ?"));

    int completions = 0;
    const auto stoppedAt = std::chrono::steady_clock::now();
    session->stop(true, [&] { ++completions; });
    EXPECT_FALSE(session->isConnected());
    EXPECT_FALSE(session->connection());
    EXPECT_FALSE(session->qelLink());
    EXPECT_EQ(session->statusState().kind(), Case::stopped);
    EXPECT_EQ(session->qelSecurity().kind(), QELSecurityState::Kind::none);
    EXPECT_EQ(services->suspendReasons, std::vector<std::string>{"user stopped session"});
    ASSERT_TRUE(waitForReceiver([](const auto& s) { return s.teardowns == 1 && s.connectionsOpen == 0; }));
    EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, 2s);
    EXPECT_EQ(receiver->summary().teardownReceived, "sender_user_stop");
    EXPECT_TRUE(waitUntil([&] { return completions == 1; }));

    // A second stop finds no link: nothing is sent, its completion runs at once.
    int second = 0;
    session->stop(true, [&] { ++second; });
    EXPECT_EQ(second, 1);
    spin(300ms);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(receiver->summary().teardowns, 1u);
    EXPECT_EQ(hooks->count("persist"), 2u);
    EXPECT_EQ(hooks->count("stopCapture"), 2u);
    EXPECT_EQ(hooks->count("destroy"), 2u);
    EXPECT_EQ(receiver->summary().violationCount, 0u);
}

TEST_F(SessionConnection, ConnectTwiceDialsOnceAndBlankAddressesDialNothing) {
    startReceiver(receiverOptions());
    auto session = makeSession();
    session->connect();
    auto first = session->connection();
    session->connect();
    EXPECT_EQ(session->connection(), first);
    ASSERT_TRUE(waitUntil([&] { return session->isConnected(); }));
    EXPECT_TRUE(waitForReceiver([](const auto& s) { return s.connections == 1; }));
    session->stop(false);

    auto blank = makeSession();
    blank->setReceiverIP("   ");
    blank->connect();
    EXPECT_FALSE(blank->connection());
    EXPECT_EQ(blank->statusState().kind(), Case::ready);
    blank->setReceiverIP("127.0.0.1");
    blank->setLocalInterfaceIP("");
    blank->connect();
    EXPECT_FALSE(blank->connection());
}

TEST_F(SessionConnection, ARefusedDialShowsTheErrorAndTheDial) {
    // Nothing listens on the port.
    if (port == 0) port = 1;
    auto session = makeSession();
    session->connect();
    ASSERT_TRUE(waitUntil([&] { return session->statusState().kind() == Case::connectionFailed; }));
    const std::string expected = "Connection refused — " + dialed(port) + " [networkLink]";
    EXPECT_EQ(session->statusState().first(), expected);
    EXPECT_NE(session->statusText().find(expected), std::string::npos) << session->statusText();
    EXPECT_TRUE(hasLogLine("connect: failed — Connection refused; " + dialed(port) + " [networkLink]"));
    EXPECT_FALSE(session->connection());
    EXPECT_FALSE(session->isConnected());
}

TEST_F(SessionConnection, AnUnansweredDialEndsByTheFiveSecondWatchdog) {
    if (port == 0) SKIP_MISSING_PART() << "needs the test's own network for a listener on a fixed port";
    SilentListener silent(port);
    ASSERT_TRUE(silent.listener->ok());
    auto session = makeSession(KGDisplaySenderLanguage::german);
    const auto dialledAt = std::chrono::steady_clock::now();
    session->connect();
    ASSERT_TRUE(waitUntil([&] { return session->statusState().kind() == Case::connectionFailed; }, 15s));
    EXPECT_GE(std::chrono::steady_clock::now() - dialledAt, 4900ms);
    EXPECT_EQ(session->statusState().first(),
              "Verbindungs-Zeitüberschreitung — " + dialed(port) + " [networkLink]");
    EXPECT_TRUE(hasLogLine("connect: timed out — " + dialed(port) + " [networkLink]"));
    EXPECT_FALSE(session->connection());
}

TEST_F(SessionConnection, TheWatchdogSpeaksTheSessionsLanguageAndNamesTheLastNetworkState) {
    if (port == 0) SKIP_MISSING_PART() << "needs the test's own network for a listener on a fixed port";
    SilentListener silent(port);
    const std::pair<KGDisplaySenderLanguage, const char*> cases[] = {
        {KGDisplaySenderLanguage::italian, "Connessione scaduta"},
        {KGDisplaySenderLanguage::english, "Connection timed out"},
        {KGDisplaySenderLanguage::german, "Verbindungs-Zeitüberschreitung"},
        {KGDisplaySenderLanguage::french, "Délai de connexion dépassé"},
        {KGDisplaySenderLanguage::chinese, "连接超时"},
    };
    services->interfaces = {{"lo0", "127.0.0.1"}};
    for (const auto& [language, text] : cases) {
        SCOPED_TRACE(text);
        FakeClock clock;
        auto session = makeSession(language, &clock);
        session->connect();
        clock.advance(4900ms);
        EXPECT_EQ(session->statusState().kind(), Case::connecting);
        clock.advance(100ms);
        EXPECT_EQ(session->statusState().kind(), Case::connectionFailed);
        EXPECT_EQ(session->statusState().first(),
                  std::string(text) + " — " + dialed(port) + " (lo0) [networkLink]");
        EXPECT_FALSE(session->connection());
    }
}

TEST_F(SessionConnection, RouteLossClosesAfterTwoSecondsUnlessTheRouteReturns) {
    if (!testkit::hasPrivateNetwork()) SKIP_MISSING_PART() << "needs the test's own network for a veth pair";
    ASSERT_TRUE(nettest::ip({"link", "add", "veth0", "type", "veth", "peer", "name", "veth1"}));
    ASSERT_TRUE(nettest::ip({"addr", "add", "192.0.2.1/24", "dev", "veth0"}));
    ASSERT_TRUE(nettest::ip({"link", "set", "veth1", "up"}));
    ASSERT_TRUE(nettest::ip({"link", "set", "veth0", "up"}));
    auto options = receiverOptions();
    options.bindAddress = "192.0.2.1";
    startReceiver(options);
    services->interfaces = {{"veth0", "192.0.2.1"}};
    auto session = makeSession();
    session->setLocalInterfaceIP("192.0.2.1");
    session->setReceiverIP("192.0.2.1");
    ASSERT_TRUE(connectSecured(*session)) << logDump();

    // Down and back within the grace: the session stays.
    ASSERT_TRUE(nettest::ip({"link", "set", "veth0", "down"}));
    ASSERT_TRUE(waitUntil([&] { return hasLogLine("connect: no route to 192.0.2.1 via veth0"); }));
    ASSERT_TRUE(nettest::ip({"link", "set", "veth0", "up"}));
    spin(2500ms);
    EXPECT_TRUE(session->isConnected());
    EXPECT_FALSE(hasLogLine("route did not return"));

    ASSERT_TRUE(nettest::ip({"link", "set", "veth0", "down"}));
    ASSERT_TRUE(waitUntil([&] { return session->statusState().kind() == Case::connectionClosed; }, 10s));
    EXPECT_EQ(session->statusState().first(), "Network is down");
    EXPECT_TRUE(hasLogLine("connect: route did not return; closing the connection"));
    EXPECT_FALSE(session->isConnected());
}

TEST_F(SessionConnection, StaleCallbacksOfAReleasedSessionDoNothing) {
    startReceiver(receiverOptions());
    auto session = makeSession();
    ASSERT_TRUE(connectSecured(*session));
    session.reset();
    // The receiver sees its connection end; power signals and queued network work find no session.
    power->deliver(PowerEvents::Event::screensDidWake);
    EXPECT_TRUE(waitForReceiver([](const auto& s) { return s.connectionsOpen == 0; }));
    spin(200ms);
}
