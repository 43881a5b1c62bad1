// The throughput probe and the path choice over real sockets: loopback, and veth pairs to a
// receiver in a namespace of its own where tc limits the rate.
#include "TestReceiver.h"
#include "platform/UnifiedLog.h"
#include "platform/sim/MemoryUnifiedLog.h"
#include "service/KGConnectionPathChoice.h"
#include "testing/MissingPart.h"
#include "testing/PrivateNetwork.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace lumivane;
using namespace std::chrono_literals;

namespace {

bool sh(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::unique_ptr<testreceiver::TestReceiver> startReceiver(const std::string& bind, uint16_t port) {
    testreceiver::TestReceiverOptions options;
    options.bindAddress = bind;
    options.port = port;
    options.decodeVideo = false;
    auto receiver = std::make_unique<testreceiver::TestReceiver>(options);
    std::string error;
    if (!receiver->start(&error)) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    return receiver;
}

const KGConnectionMeasurement* measured(const KGConnectionProbeResult& result) {
    return std::get_if<KGConnectionMeasurement>(&result);
}

std::string failure(const KGConnectionProbeResult& result) {
    auto* error = std::get_if<KGConnectionProbeError>(&result);
    return error ? error->description() : "measured";
}

} // namespace

TEST(ConnectionProbe, SendsTheFillerInWholePacketsOverLoopback) {
    auto receiver = startReceiver("127.0.0.1", 0);
    ASSERT_TRUE(receiver);
    const KGConnectionCandidate candidate{KGConnectionPathKind::ethernet, "lo", "127.0.0.1", "127.0.0.1"};
    struct Case {
        int64_t bytes;
        uint64_t packets;
    };
    uint64_t packets = 0, bytes = 0;
    for (const Case c :
         {Case{KGConnectionDiagnostics::kProbePayloadBytes, 64}, Case{262145, 2}, Case{0, 0}}) {
        SCOPED_TRACE(c.bytes);
        auto result = KGConnectionDiagnostics::probe(candidate, receiver->port(), c.bytes, 3.0);
        ASSERT_TRUE(measured(result)) << failure(result);
        EXPECT_GT(measured(result)->connectLatencyMilliseconds, 0.0);
        EXPECT_LT(measured(result)->connectLatencyMilliseconds, 3000.0);
        if (c.bytes > 0) {
            EXPECT_GT(measured(result)->throughputGbps, 0.0);
        }
        packets += c.packets;
        bytes += static_cast<uint64_t>(c.bytes);
        EXPECT_TRUE(receiver->waitFor(
            [&](const auto& summary) {
                return summary.fillerPackets == packets && summary.fillerBytes == bytes;
            },
            30s));
    }
    EXPECT_EQ(receiver->summary().controlPackets, 0u);
}

TEST(ConnectionProbe, FailuresSayWhichStep) {
    const KGConnectionCandidate gone{KGConnectionPathKind::usb, "nosuch0", "127.0.0.1", "127.0.0.1"};
    EXPECT_EQ(failure(KGConnectionDiagnostics::probe(gone, 1, 10, 1.0)), "Interface unavailable: nosuch0");
    const KGConnectionCandidate bad{KGConnectionPathKind::ethernet, "lo", "127.0.0.1", "10.0.0"};
    EXPECT_EQ(failure(KGConnectionDiagnostics::probe(bad, 1, 10, 1.0)), "Invalid IPv4 address: 10.0.0");

    // Nobody listens: refused at once, or reported by poll while waiting.
    int probeSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(probeSocket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(probeSocket, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const uint16_t closedPort = ntohs(address.sin_port);
    const KGConnectionCandidate refused{KGConnectionPathKind::ethernet, "lo", "127.0.0.1", "127.0.0.1"};
    const std::string text = failure(KGConnectionDiagnostics::probe(refused, closedPort, 10, 1.0));
    EXPECT_TRUE(text == "socket became unavailable" || text == "connect: Connection refused") << text;

    // A peer that accepts but never reads: the send phase runs out of time once the buffers fill.
    ASSERT_EQ(::listen(probeSocket, 1), 0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(failure(KGConnectionDiagnostics::probe(refused, closedPort,
                                                     KGConnectionDiagnostics::kProbePayloadBytes, 0.5)),
              "Connection-path probe timed out");
    EXPECT_GE(std::chrono::steady_clock::now() - started, 450ms);
    ::close(probeSocket);
}

namespace {

// A receiver behind veth pairs in a network namespace of its own: a thread unshares its
// namespace, so the receiver it starts listens there, and the veth peers are moved to it.
class LimitedLinks : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testkit::hasPrivateNetwork()) SKIP_MISSING_PART() << "needs a private network namespace (root)";
        peer_ = std::thread([this] { runPeer(); });
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return peerTid_ != 0; });
        if (peerTid_ < 0) SKIP_MISSING_PART() << "cannot make a second namespace";
    }
    void TearDown() override {
        if (!peer_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        peer_.join();
    }

    // veth "<name>" here at 10.<net>.0.1, its peer at 10.<net>.0.2 in the receiver's namespace,
    // leaving through tc's token bucket at `rate`.
    bool makeLink(const std::string& name, int net, const std::string& rate) {
        const std::string here = "10." + std::to_string(net) + ".0.1/24";
        const std::string peerName = name + "p";
        if (!sh("ip link add " + name + " type veth peer name " + peerName) ||
            !sh("ip addr add " + here + " dev " + name) || !sh("ip link set " + name + " up") ||
            !sh("ip link set " + peerName + " netns " + std::to_string(peerTid_)) ||
            !sh("tc qdisc add dev " + name + " root tbf rate " + rate + " burst 64kb latency 400ms"))
            return false;
        return inPeer("ip addr add 10." + std::to_string(net) + ".0.2/24 dev " + peerName +
                      " && ip link set " + peerName + " up");
    }

    bool inPeer(const std::string& command) {
        std::unique_lock lock(mutex_);
        task_ = command;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !task_; });
        return taskResult_;
    }

    testreceiver::TestReceiver* receiver() { return receiver_.get(); }

private:
    void runPeer() {
        const bool ok = ::unshare(CLONE_NEWNET) == 0 && sh("ip link set lo up");
        if (ok) receiver_ = startReceiver("0.0.0.0", KGConnectionDiagnostics::kProbePort);
        {
            std::lock_guard lock(mutex_);
            peerTid_ = ok && receiver_ ? static_cast<pid_t>(::syscall(SYS_gettid)) : -1;
        }
        changed_.notify_all();
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [&] { return stop_ || task_; });
            if (stop_) break;
            taskResult_ = sh(*task_);
            task_.reset();
            changed_.notify_all();
        }
        if (receiver_) receiver_->stop();
    }

    std::thread peer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    pid_t peerTid_ = 0;
    bool stop_ = false;
    std::optional<std::string> task_;
    bool taskResult_ = false;
    std::unique_ptr<testreceiver::TestReceiver> receiver_;
};

} // namespace

TEST_F(LimitedLinks, TheFigureFollowsTheRateLimit) {
    ASSERT_TRUE(makeLink("vfast", 77, "400mbit"));
    const KGConnectionCandidate candidate{KGConnectionPathKind::ethernet, "vfast", "10.77.0.1", "10.77.0.2"};
    auto result = KGConnectionDiagnostics::probe(candidate);
    ASSERT_TRUE(measured(result)) << failure(result);
    // 0.4 Gbit/s on the wire; what sits in the socket buffers at the end reads as sent.
    EXPECT_GT(measured(result)->throughputGbps, 0.2);
    EXPECT_LT(measured(result)->throughputGbps, 0.9);
    EXPECT_TRUE(receiver()->waitFor(
        [](const auto& summary) {
            return summary.fillerBytes == KGConnectionDiagnostics::kProbePayloadBytes;
        },
        30s));
}

TEST_F(LimitedLinks, APathTooSlowForTheProbeIsNotChosen) {
    ASSERT_TRUE(makeLink("vslow", 78, "8mbit"));
    ASSERT_TRUE(makeLink("vfast", 77, "400mbit"));
    auto log = std::make_shared<MemoryUnifiedLog>();
    UnifiedLog::setShared(log);
    KGDiscoveredReceiver receiver;
    receiver.serviceName = "desk";
    receiver.resolvedIPv4Addresses = {"10.77.0.2", "10.78.0.2"};
    KGConnectionPathChoice::Environment environment;
    environment.interfaces = [] {
        return std::vector<KGConnectionDiagnostics::LocalInterface>{{"vslow", "10.78.0.1"},
                                                                    {"vfast", "10.77.0.1"}};
    };
    environment.hardwareKinds = [] {
        return KGConnectionDiagnostics::HardwareKinds{{"vslow", KGConnectionPathKind::ethernet},
                                                      {"vfast", KGConnectionPathKind::ethernet}};
    };
    std::optional<std::optional<KGConnectionMeasurement>> chosen;
    auto run = [&]() -> QCoro::Task<void> {
        chosen = co_await KGConnectionPathChoice::selectConnectionPath(
            receiver, KGConnectionPathPreference::wired, std::nullopt, environment);
    };
    auto task = run();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!chosen && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(chosen);
    ASSERT_TRUE(*chosen);
    EXPECT_EQ((*chosen)->candidate.localInterfaceName, "vfast");

    std::vector<std::string> lines;
    for (const auto& entry : log->all())
        if (entry.category == "automation") lines.push_back(entry.message);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "[automation] probing ethernet: 10.77.0.1 (vfast) -> 10.77.0.2");
    EXPECT_TRUE(lines[1].starts_with("[automation] path ethernet measured ")) << lines[1];
    EXPECT_EQ(lines[2], "[automation] probing ethernet: 10.78.0.1 (vslow) -> 10.78.0.2");
    EXPECT_EQ(lines[3], "[automation] path ethernet unavailable: Connection-path probe timed out");
    EXPECT_TRUE(lines[4].starts_with("[automation] selected ethernet on vfast at ")) << lines[4];
}

TEST(ConnectionPathChoice, NoCandidateForTheRequestedAddressIsLogged) {
    auto log = std::make_shared<MemoryUnifiedLog>();
    UnifiedLog::setShared(log);
    KGDiscoveredReceiver receiver;
    receiver.resolvedIPv4Addresses = {"192.168.1.9"};
    KGConnectionPathChoice::Environment environment;
    environment.interfaces = [] {
        return std::vector<KGConnectionDiagnostics::LocalInterface>{{"en0", "192.168.1.5"}};
    };
    environment.hardwareKinds = [] {
        return KGConnectionDiagnostics::HardwareKinds{{"en0", KGConnectionPathKind::wifi}};
    };
    environment.probe = [](const KGConnectionCandidate&) -> KGConnectionProbeResult {
        ADD_FAILURE() << "nothing to probe";
        return KGConnectionProbeError{};
    };
    EXPECT_TRUE(
        KGConnectionPathChoice::candidates(receiver, KGConnectionPathPreference::wired, {}, environment)
            .empty());
    EXPECT_EQ(KGConnectionPathChoice::candidates(receiver, KGConnectionPathPreference::wifi, {}, environment)
                  .size(),
              1u);
    std::optional<std::optional<KGConnectionMeasurement>> chosen;
    auto run = [&]() -> QCoro::Task<void> {
        chosen = co_await KGConnectionPathChoice::selectConnectionPath(
            receiver, KGConnectionPathPreference::wifi, "10.9.9.9", environment);
    };
    auto task = run();
    ASSERT_TRUE(chosen);
    EXPECT_FALSE(*chosen);
    auto entries = log->all();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "[automation] no candidate interfaces/endpoints for path wifi");
}
