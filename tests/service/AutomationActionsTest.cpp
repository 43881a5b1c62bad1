// The automation's words, URLs, launch arguments, actions and the reconnect marker.
#include "AutomationTestKit.h"

#include "platform/NetAddress.h"
#include "service/KGConnectionPathChoice.h"

#include <QUrl>
#include <gtest/gtest.h>

#include <fstream>

using namespace lumivane;
using namespace lumivane::testkit;
using A = KGSenderAutomation;

TEST(AutomationWords, PresetsModesTransportsFlagsAndReferences) {
    using P = KGDisplayCapturePreset;
    const std::vector<std::pair<std::string, std::optional<P>>> presets{{"native5k", P::native5k},
                                                                        {"Native5k", std::nullopt},
                                                                        {"NATIVE", P::native5k},
                                                                        {"5K", P::native5k},
                                                                        {"4K", P::crisp2160p60},
                                                                        {"fullhd", P::standard1080p},
                                                                        {"1080P60", P::smooth1080p60},
                                                                        {"imac24", P::native45k60},
                                                                        {"5k60", P::native5k60Experimental},
                                                                        {"smooth1440p60", P::smooth1440p60},
                                                                        {"8k", std::nullopt}};
    for (const auto& [word, preset] : presets)
        EXPECT_EQ(A::parsePreset(word), preset) << word;

    EXPECT_EQ(A::parseMode("EXT"), KGDisplayCaptureSource::extendedDesktop);
    EXPECT_EQ(A::parseMode("Mirrored"), KGDisplayCaptureSource::desktopMirror);
    EXPECT_EQ(A::parseMode("extendedDesktop"), KGDisplayCaptureSource::extendedDesktop);
    EXPECT_EQ(A::parseMode("side"), std::nullopt);

    for (const char* word : {"net", "Network", "NETWORKLINK", "link"})
        EXPECT_EQ(A::parseTransport(word), KGTransportKind::networkLink) << word;
    for (const char* word : {"thunderbolt", "netwrk", ""})
        EXPECT_EQ(A::parseTransport(word), KGTransportKind::thunderboltBridge) << word;

    EXPECT_FALSE(A::flagEnabled(std::nullopt));
    for (const char* word : {" OFF \n", "0", "false", "No"})
        EXPECT_FALSE(A::flagEnabled(std::string(word))) << word;
    for (const char* word : {"yes", "2", ""})
        EXPECT_TRUE(A::flagEnabled(std::string(word))) << word;

    for (const char* value :
         {" Receiver:ABC", "service:iMac", "iMac|10.0.0.2", "0F8FAD5B-D9CB-469F-A165-70867728950E"})
        EXPECT_TRUE(A::isPersistedReceiverReference(value)) << value;
    for (const char* value : {"iMac", "10.0.0.7", "0f8fad5b-d9cb-469f-a165-7086772895"})
        EXPECT_FALSE(A::isPersistedReceiverReference(value)) << value;
}

TEST(AutomationWords, SessionIndices) {
    using K = A::SessionIndex::Kind;
    struct Case {
        std::optional<std::string> raw;
        size_t count;
        bool create;
        A::SessionIndex expected;
    };
    const std::vector<Case> cases{
        {std::nullopt, 2, true, {K::index, 0}}, {"", 2, false, {K::allSessions, 0}},
        {"2", 2, false, {K::index, 1}},         {"+2", 2, true, {K::index, 1}},
        {"0", 2, true, {K::invalid, 0}},        {"-1", 2, true, {K::invalid, 0}},
        {"one", 2, true, {K::invalid, 0}},      {" 1", 2, true, {K::invalid, 0}},
        {"3", 2, true, {K::invalid, 0}},        {"1", 0, true, {K::index, 0}},
        {"1", 0, false, {K::invalid, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(A::resolveSessionIndex(c.raw, c.count, c.create), c.expected) << c.raw.value_or("<none>");
}

class AutomationActions : public ::testing::Test {
protected:
    ServiceFixture f;
    AutomationFixture a{f};
};

TEST_F(AutomationActions, URLsAreParsedInLowerCaseWithTheLaterItemWinning) {
    std::vector<A::Params> taken;
    A::qelConnectURLHandler = [&](const A::Params& params) {
        taken.push_back(params);
        return true;
    };
    A::qelHandle(std::string("LUMIVANE://CONNECT?RETRY=1&preset=a&Preset=B%20c&mode"), false);
    A::qelHandle(std::string("lumivane://connect?retry="), false);
    A::qelHandle(std::string("http://connect?preset=x"), false);
    A::qelHandle(std::string("connect?preset=x"), false);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0], (A::Params{{"retry", "1"}, {"preset", "B c"}}));
    EXPECT_EQ(taken[1], (A::Params{{"retry", ""}}));

    // The model's own URL goes straight to the action; an unknown action is only logged.
    A::qelHandle(std::string("lumivane://frobnicate?x=1"), true);
    EXPECT_EQ(
        a.log->count("[automation] unknown action 'frobnicate' (expected connect|disconnect|brightness)"),
        1u);
    A::qelHandle(std::string("lumivane://connect?retry=1"), true);
    EXPECT_EQ(taken.size(), 2u);
    EXPECT_NE(A::continuousConnectTask(), nullptr);
}

TEST_F(AutomationActions, LaunchArgumentsAreHandledOnceAndTheLaterActionWins) {
    f.service().addSession();
    int changes = 0;
    A::observeAutomaticConnectionChanges([&] { ++changes; });
    A::handleLaunchArguments({"lumivane", "--disconnect", "--connect", "--retry", "--session", "2", "stray"});
    ASSERT_NE(A::continuousConnectTask(), nullptr);
    EXPECT_EQ(changes, 1);
    auto loop = A::continuousConnectTask();
    A::handleLaunchArguments({"lumivane", "--disconnect"});
    EXPECT_EQ(A::continuousConnectTask(), loop);

    // A "--Connect" is a parameter, not an action; "retry 0" runs one attempt.
    A::didHandleLaunchArguments = false;
    const auto generation = A::actionGeneration();
    A::handleLaunchArguments({"lumivane", "--Connect"});
    EXPECT_EQ(A::actionGeneration(), generation);
    A::didHandleLaunchArguments = false;
    A::handleLaunchArguments({"lumivane", "--connect", "--retry", "0"});
    EXPECT_EQ(A::actionGeneration(), generation + 1);
    EXPECT_EQ(A::continuousConnectTask(), nullptr);
    EXPECT_TRUE(loop->stop.stop_requested());
}

TEST_F(AutomationActions, TwoLoopsInARowLeaveOneAndDisconnectStopsTheChosenSessions) {
    f.service().addSession();
    A::run("connect", {{"retry", "yes"}});
    auto first = A::continuousConnectTask();
    A::run("connect", {{"autoreconnect", ""}});
    ASSERT_NE(A::continuousConnectTask(), nullptr);
    EXPECT_NE(A::continuousConnectTask(), first);
    EXPECT_TRUE(first->stop.stop_requested());

    A::run("disconnect", {{"session", "0"}});
    EXPECT_EQ(A::continuousConnectTask(), nullptr);
    EXPECT_EQ(a.log->count("[automation] invalid session '0'; refusing to disconnect"), 1u);
    EXPECT_TRUE(f.neighbours->suspended.empty());
    A::run("disconnect", {{"session", "2"}});
    EXPECT_EQ(f.neighbours->suspended, std::vector<std::string>{"user stopped session"});
    A::run("disconnect", {});
    EXPECT_EQ(f.neighbours->suspended.size(), 4u); // the stop-all, then each session's own stop
}

TEST_F(AutomationActions, SuspendingDeletesTheMarkerAndSaysWhy) {
    std::ofstream(a.marker) << "1";
    A::run("connect", {{"retry", "1"}});
    A::suspendAutomaticReconnect("capture produced no frames");
    EXPECT_EQ(A::continuousConnectTask(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(a.marker));
    EXPECT_EQ(a.log->count("[automation] capture produced no frames; automatic reconnect suspended"), 1u);

    // A marker that cannot be removed (a non-empty folder in its place) ends it with the error.
    std::filesystem::create_directories(a.marker / "inside");
    A::suspendAutomaticReconnect("again");
    EXPECT_EQ(a.log->count("[automation] unable to clear automatic reconnect marker: "), 1u);
    EXPECT_EQ(a.log->count("[automation] again; automatic reconnect suspended"), 0u);
    std::filesystem::remove_all(a.marker);
}

TEST_F(AutomationActions, ControlCharactersOfURLValuesAreEscapedInLogLines) {
    A::run("connect", {{"path", "fast\nforged line"}});
    a.advance(0.1);
    EXPECT_EQ(a.log->count("[automation] unknown connection path 'fast\xE2\x8F\x8E"
                           "forged line'; aborting connect"),
              1u)
        << a.log->dump();
}

TEST_F(AutomationActions, LinesCarryTheirLevelAndThePathProbesWriteThroughTheAutomationLog) {
    A::run("frobnicate", {});
    A::run("connect", {{"session", "9"}});
    a.advance(0.1);
    KGConnectionPathChoice::Environment environment;
    environment.probe = [](const KGConnectionCandidate& candidate) -> KGConnectionProbeResult {
        return KGConnectionProbeError{KGConnectionProbeError::Kind::timeout, candidate.receiverIP};
    };
    KGConnectionPathChoice::probeAll({{KGConnectionPathKind::ethernet, "en0", "10.0.0.1", "10.0.0.2"}},
                                     environment);

    const auto levelOf = [&](const std::string& text) {
        const auto lines = a.log->matching(text);
        EXPECT_EQ(lines.size(), 1u) << text << "\n" << a.log->dump();
        return lines.empty() ? std::optional<LogLevel>() : lines[0].level;
    };
    EXPECT_EQ(levelOf("[automation] unknown action 'frobnicate'"), LogLevel::notice);
    EXPECT_EQ(levelOf("[automation] invalid session '9'; aborting connect"), LogLevel::info);
    EXPECT_EQ(levelOf("[automation] probing ethernet: 10.0.0.1 (en0) -> 10.0.0.2"), LogLevel::info);
    EXPECT_EQ(levelOf("[automation] path ethernet unavailable: "), LogLevel::info);
}

TEST_F(AutomationActions, OutsideWordsReachTheLogCutAndEscaped) {
    // Under the 1 KiB a link may store, so the word reaches the lines that name it.
    const std::string word = std::string(1000, 'w') + "\n[automation] forged";
    A::run(word, {});
    A::run("connect", {{"session", word}});
    A::run("disconnect", {{"session", word}});
    A::run("connect", {{"path", word}});
    a.advance(0.1);
    for (const char* text : {"[automation] unknown action 'www", "[automation] invalid session 'www",
                             "[automation] unknown connection path 'www"})
        EXPECT_GE(a.log->count(text), 1u) << text << "\n" << a.log->dump().substr(0, 2000);
    for (const auto& line : a.log->lines()) {
        EXPECT_LT(line.text.size(), 1024u) << line.text.substr(0, 200);
        EXPECT_EQ(line.text.find('\n'), std::string::npos);
        EXPECT_EQ(line.text.find("forged"), std::string::npos); // past the cut
    }
    EXPECT_GE(a.log->count("\u2026(" + std::to_string(word.size()) + " bytes)"), 3u);
}

// What a link may store is bounded: a value past 1 KiB, a local address that is no IP literal and
// a receiver that is neither in sight nor a host name or IP literal are refused with a clear line,
// and nothing of them reaches the session.
TEST_F(AutomationActions, LinkValuesThatCannotBeStoredAreRefused) {
    struct Case {
        const char* what;
        A::Params params;
        const char* says;
    };
    const Case cases[] = {
        {"a 70 kB receiver", {{"receiver", std::string(70 * 1024, '7')}}, "is longer than 1024 bytes"},
        {"a long parameter name", {{std::string(2000, 'n'), "1"}}, "is longer than 1024 bytes"},
        {"a local interface by name",
         {{"receiver", "10.0.0.7"}, {"localip", "eth0"}},
         "is not an IP address"},
        {"a receiver name out of sight", {{"receiver", "Studio Display"}}, "is no host name or IP address"},
        {"a receiver with a control character",
         {{"receiver", "host\nname"}},
         "is no host name or IP address"},
    };
    auto& session = f.session(0);
    session.setReceiverIP("10.0.0.1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        A::run("connect", c.params);
        a.advance(7);
        const auto refused = a.log->matching("refusing the link");
        ASSERT_EQ(refused.size(), 1u) << a.log->dump();
        EXPECT_NE(refused.front().text.find(c.says), std::string::npos) << refused.front().text;
        EXPECT_LE(refused.front().text.size(), 512u);
        EXPECT_EQ(session.receiverIP(), "10.0.0.1");
        EXPECT_EQ(session.localInterfaceIP().find("eth0"), std::string::npos);
        A::cancelTasks();
        a.log = std::make_shared<TimedLog>(f.clock);
        UnifiedLog::setShared(a.log);
    }
    // Host names and literals are taken as addresses.
    for (const char* address : {"imac.local", "studio-display", "10.0.0.9", "fe80::1%lo"})
        EXPECT_TRUE(NetAddress::isHostNameOrLiteral(address)) << address;
    for (const char* address :
         {"", "-imac", "imac-", "a..b", "Studio Display", "host_name", "10.0.0.9:54321"})
        EXPECT_FALSE(NetAddress::isHostNameOrLiteral(address)) << address;
}

// What the running program tells a start that handed it a link: a connect that cannot start says
// why; every other link, and a connect that may start, says nothing.
TEST_F(AutomationActions, ALinkThatCannotStartSaysWhy) {
    const auto cannot = [](const char* url) { return A::cannotStart(QUrl(QString::fromUtf8(url))); };
    const struct {
        const char* url;
        const char* reason; // in the answer; null: none
    } cases[] = {
        {"lumivane://connect?receiver=auto", "no Thunderbolt Bridge interface to connect from"},
        {"lumivane://CONNECT?receiver=studio&retry=1", "no Thunderbolt Bridge interface to connect from"},
        {"lumivane://connect?transport=network", "no network interface to connect from"},
        {"lumivane://connect?receiver=auto&localip=10.0.0.1", nullptr},
        {"lumivane://connect?path=ethernet", nullptr},
        {"lumivane://connect?path=carrier-pigeon", "unknown connection path 'carrier-pigeon'"},
        {"lumivane://connect?localip=nonsense", "local address 'nonsense' is not an IP address"},
        {"lumivane://disconnect", nullptr},
        {"lumivane://brightness?level=1", nullptr},
        {"http://connect?receiver=auto", nullptr},
    };
    for (const auto& c : cases) {
        const auto reason = cannot(c.url);
        if (!c.reason) {
            EXPECT_EQ(reason, std::nullopt) << c.url;
            continue;
        }
        ASSERT_TRUE(reason) << c.url;
        EXPECT_NE(reason->find(c.reason), std::string::npos) << c.url << ": " << *reason;
    }
    // With a cable bridge here the same connect may start; the network still has none.
    f.neighbours->interfaces = {{"bridge0", "169.254.1.1", KGTransportKind::thunderboltBridge}};
    EXPECT_EQ(cannot("lumivane://connect?receiver=auto"), std::nullopt);
    EXPECT_TRUE(cannot("lumivane://connect?transport=net"));
    // The session's own transport counts where the link names none.
    f.session(0).setTransportKind(KGTransportKind::networkLink);
    EXPECT_TRUE(cannot("lumivane://connect?receiver=auto"));
}
