// Discovery for real: an Avahi daemon on a private system bus in the test's network namespace,
// the test receiver advertising through it, and the discovery listing, updating and dropping it.
#include "AvahiSandbox.h"
#include "DecoyAdverts.h"

#include "ReceiverAdvertiser.h"
#include "TestReceiver.h"
#include "platform/sim/MemoryUnifiedLog.h"
#include "service/KGReceiverDiscovery.h"

#include "testing/BuildPaths.h"
#include "testing/EventLoop.h"
#include "testing/HeldDBusService.h"
#include "testing/IpCommand.h"
#include "testing/MissingPart.h"
#include "testing/PrivateNetwork.h"
#include "testing/SelfHelper.h"
#include "testing/TempHome.h"
#include "testing/TiedProcess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace lumivane;
using namespace lumivane::servicetest;
using namespace lumivane::testkit;
using namespace std::chrono_literals;

namespace {

class AvahiDiscovery : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testkit::hasPrivateNetwork()) SKIP_MISSING_PART() << "needs a private network namespace";
        // Two ends of a veth pair give the daemon two multicast interfaces besides loopback.
        ASSERT_TRUE(ip({"link", "add", "kg0", "type", "veth", "peer", "name", "kg1"}));
        ASSERT_TRUE(ip({"addr", "add", "192.168.77.1/24", "dev", "kg0"}));
        ASSERT_TRUE(ip({"addr", "add", "192.168.77.2/24", "dev", "kg1"}));
        ASSERT_TRUE(ip({"link", "set", "kg0", "up"}));
        ASSERT_TRUE(ip({"link", "set", "kg1", "up"}));
        std::string reason;
        if (!sandbox.start(reason)) SKIP_MISSING_PART() << "no Avahi daemon here: " << reason;
        UnifiedLog::setShared(log);
    }

    void startReceiver(testreceiver::TXTEntries extra) {
        options.bindAddress = "0.0.0.0";
        options.port = 0;
        options.profile.panelWidth = 5120;
        options.profile.panelHeight = 2880;
        options.profile.supportsHEVCDecode = true;
        options.advertisedTXT = std::move(extra);
        receiver = std::make_unique<testreceiver::TestReceiver>(
            options, testreceiver::TestReceiver::Hooks{{}, {}, [this](uint16_t port) {
                                                           advertised = advertiser.start(
                                                               options.deviceName, port,
                                                               testreceiver::advertisedTXT(
                                                                   options, receiver->identifierHex()),
                                                               &advertiseError);
                                                       }});
        std::string error;
        ASSERT_TRUE(receiver->start(&error)) << error;
        ASSERT_TRUE(advertised) << advertiseError;
        ASSERT_TRUE(advertiser.waitEstablished(20s));
    }

    void TearDown() override { UnifiedLog::setShared(nullptr); }

    bool saidNoAnswer() const {
        for (const auto& entry : log->all())
            if (entry.message.find("DNS-SD browsing unavailable: the Avahi daemon does not answer") !=
                std::string::npos)
                return true;
        return false;
    }
    std::string loggedLines() const {
        std::string out;
        for (const auto& entry : log->all())
            out += entry.message + "\n";
        return out;
    }

    const KGDiscoveredReceiver* find(const KGReceiverDiscovery& discovery) const {
        for (const auto& record : discovery.receivers())
            if (record.serviceName == options.deviceName) return &record;
        return nullptr;
    }

    AvahiSandbox sandbox;
    std::shared_ptr<MemoryUnifiedLog> log = std::make_shared<MemoryUnifiedLog>();
    testreceiver::TestReceiverOptions options;
    testreceiver::ReceiverAdvertiser advertiser;
    std::unique_ptr<testreceiver::TestReceiver> receiver;
    bool advertised = false;
    std::string advertiseError;
};

} // namespace

TEST_F(AvahiDiscovery, ListsTheAdvertisedReceiverFollowsItsTXTAndDropsItWhenItStops) {
    startReceiver({{"tbIP", "169.254.40.2"}, {"panel", "27 x 5K"}, {"model", "iMac20,1"}});
    KGReceiverDiscovery discovery;
    ASSERT_TRUE(spinUntil([&] { return find(discovery) != nullptr; }));

    const KGDiscoveredReceiver record = *find(discovery);
    EXPECT_EQ(record.receiverName, "Lumivane Test Receiver");
    EXPECT_EQ(record.receiverID, testreceiver::uuidText(receiver->identifierHex()));
    EXPECT_EQ(record.stableIdentity(), "receiver:" + record.receiverID);
    EXPECT_EQ(record.thunderboltIP, "169.254.40.2");
    EXPECT_EQ(record.preferredIP, "169.254.40.2");
    EXPECT_EQ(record.panelSummary, "27 × 5K (5120 × 2880)");
    EXPECT_TRUE(record.supportsHEVCDecode);
    EXPECT_EQ(record.receiverModel, "iMac20,1");
    EXPECT_TRUE(record.hostName.has_value());
    // The resolved addresses of the instances that answered: one of this namespace's own.
    ASSERT_FALSE(record.resolvedIPv4Addresses.empty());
    for (const auto& address : record.resolvedIPv4Addresses)
        EXPECT_TRUE(address == "127.0.0.1" || address == "192.168.77.1" || address == "192.168.77.2")
            << address;

    // A TXT change reaches the record.
    auto txt = testreceiver::advertisedTXT(options, receiver->identifierHex());
    txt.emplace_back("netIP", "192.168.77.2");
    ASSERT_TRUE(advertiser.updateTXT(txt));
    ASSERT_TRUE(spinUntil([&] { return find(discovery) && find(discovery)->networkIP == "192.168.77.2"; }));
    EXPECT_EQ(find(discovery)->ip(KGTransportKind::networkLink, "", [] { return false; }), "192.168.77.2");

    // One interface going away takes its instances with it, not the receiver.
    ASSERT_TRUE(ip({"link", "set", "kg1", "down"}));
    spinFor(3s);
    EXPECT_NE(find(discovery), nullptr);

    // The advertiser withdrawing is the receiver leaving.
    advertiser.stop();
    EXPECT_TRUE(spinUntil([&] { return find(discovery) == nullptr; }));
}

TEST_F(AvahiDiscovery, RestartFindsTheReceiverAgain) {
    startReceiver({{"ip", "192.168.77.2"}});
    KGReceiverDiscovery discovery;
    ASSERT_TRUE(spinUntil([&] { return find(discovery) != nullptr; }));
    discovery.stop();
    EXPECT_TRUE(discovery.receivers().empty());
    discovery.startBrowsing();
    ASSERT_TRUE(spinUntil([&] { return find(discovery) != nullptr; }));
    EXPECT_EQ(find(discovery)->preferredIP, "192.168.77.2");
}

TEST_F(AvahiDiscovery, ADaemonRestartDropsTheReceiversUntilTheyAreFoundAgain) {
    startReceiver({{"ip", "192.168.77.2"}});
    KGReceiverDiscovery discovery;
    ASSERT_TRUE(spinUntil([&] { return find(discovery) != nullptr; }));

    std::string reason;
    ASSERT_TRUE(sandbox.restartDaemon(reason)) << reason;
    EXPECT_TRUE(spinUntil([&] { return find(discovery) == nullptr; }));
    // The advertiser advertises again on the new daemon, as a receiver does.
    ASSERT_TRUE(advertiser.waitEstablished(20s));
    ASSERT_TRUE(spinUntil([&] { return find(discovery) != nullptr; }));
    EXPECT_EQ(find(discovery)->preferredIP, "192.168.77.2");
}

// A process holding the daemon's name that never answers, while the receiver's new client asks it,
// then a daemon that answers: the receiver advertises again, as it does after a restart.
TEST_F(AvahiDiscovery, AReceiverAdvertisesAgainOnceADaemonAnswersAfterItsNameWasHeldSilently) {
    startReceiver({{"ip", "192.168.77.2"}});
    sandbox.endDaemon();
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    ASSERT_NE(address, nullptr);
    {
        HeldDBusService held(address, "silent-avahi", "/", {"org.freedesktop.Avahi"},
                             QDBusConnection::SubPath);
        ASSERT_TRUE(held.registered()) << held.failure();
        // Only the receiver's client is on the bus to ask it.
        ASSERT_TRUE(spinUntil([&] { return held.calls().held() >= 1; }, 30s));
    }
    std::string reason;
    ASSERT_TRUE(sandbox.restartDaemon(reason)) << reason;
    // Beyond D-Bus's own wait (25 s), should the call the holder kept outlive the holder.
    ASSERT_TRUE(advertiser.waitEstablished(40s));
    KGReceiverDiscovery discovery;
    ASSERT_TRUE(spinUntil([&] { return find(discovery) != nullptr; }));
    EXPECT_EQ(find(discovery)->preferredIP, "192.168.77.2");
}

namespace {

// The test receiver as a child of the test, advertising: its output on a pipe, its log in a file.
class ReceiverProgram {
public:
    ReceiverProgram() {
        const std::filesystem::path home = std::getenv("HOME");
        TiedProcess::Options options;
        options.readOutput = true;
        options.logFile = logFile_ = (home / "receiver.log").string();
        process_.start({builtProgram("lumivane-test-receiver"), "--advertise", "--bind", "127.0.0.1",
                        "--port", "0", "--key-dir", (home / "receiver-keys").string()},
                       options);
    }

    bool started(std::string& reason) const {
        reason = process_.failure();
        return process_.pid() > 0;
    }
    // Whether its log says `words` within `limit`, the main loop served meanwhile.
    bool logged(const std::string& words, std::chrono::milliseconds limit) const {
        return spinUntil([&] { return log().find(words) != std::string::npos; }, limit);
    }
    // SIGTERM, then its exit code once it ended within `limit`.
    std::optional<int> endsOnSignal(std::chrono::milliseconds limit) {
        ::kill(process_.pid(), SIGTERM);
        std::optional<int> code;
        spinUntil(
            [&] {
                code = process_.waitForExit(std::chrono::milliseconds(0));
                return code.has_value();
            },
            limit);
        return code;
    }
    // Its standard output up to its end, once it has ended.
    std::string output() { return process_.readAll(1s); }
    std::string log() const {
        std::ifstream file(logFile_);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

private:
    TiedProcess process_;
    std::string logFile_;
};

} // namespace

// The program is ended while a process holding the daemon's name keeps its client's call
// unanswered, which D-Bus gives up on after 25 s: its first client's at the start, or the one it
// makes after the daemon went. It ends all the same, with its summary and its usual status; a rig
// that waits briefly before it kills would lose the summary.
TEST_F(AvahiDiscovery, TheProgramEndsWithItsSummaryWhileTheDaemonsNameIsHeldSilently) {
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    ASSERT_NE(address, nullptr);
    // The daemon is there for the first case's start, and gone for good after it.
    for (const bool heldFromTheStart : {false, true}) {
        SCOPED_TRACE(heldFromTheStart ? "held from the start" : "held once it advertised");
        std::unique_ptr<ReceiverProgram> program;
        std::string reason;
        if (!heldFromTheStart) {
            program = std::make_unique<ReceiverProgram>();
            ASSERT_TRUE(program->started(reason)) << reason;
            ASSERT_TRUE(program->logged("advertising over DNS-SD", 20s)) << program->log();
            sandbox.endDaemon();
        }
        HeldDBusService held(address, "silent-avahi", "/", {"org.freedesktop.Avahi"},
                             QDBusConnection::SubPath);
        ASSERT_TRUE(held.registered()) << held.failure();
        if (heldFromTheStart) {
            program = std::make_unique<ReceiverProgram>();
            ASSERT_TRUE(program->started(reason)) << reason;
        }
        // Only the program's client is on the bus to ask the holder.
        ASSERT_TRUE(spinUntil([&] { return held.calls().held() >= 1; }, 30s)) << program->log();

        // Well within the 25 s the held call would keep it.
        const std::optional<int> code = program->endsOnSignal(10s);
        ASSERT_TRUE(code) << program->log();
        EXPECT_EQ(*code, 0) << program->log();
        EXPECT_NE(program->output().find("\"connections\":0,"), std::string::npos) << program->log();
    }
}

// Started while a process holds the daemon's name and answers nothing, the program says that it
// waits for the daemon, not that it advertises; once a daemon answers, it advertises and says so.
TEST_F(AvahiDiscovery, TheProgramSaysItAdvertisesOnlyOnceADaemonAnswers) {
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    ASSERT_NE(address, nullptr);
    sandbox.endDaemon();
    std::unique_ptr<ReceiverProgram> program;
    {
        HeldDBusService held(address, "silent-avahi", "/", {"org.freedesktop.Avahi"},
                             QDBusConnection::SubPath);
        ASSERT_TRUE(held.registered()) << held.failure();
        program = std::make_unique<ReceiverProgram>();
        std::string reason;
        ASSERT_TRUE(program->started(reason)) << reason;
        ASSERT_TRUE(program->logged("waiting for the Avahi daemon to answer", 20s)) << program->log();
        EXPECT_EQ(program->log().find("advertising over DNS-SD"), std::string::npos) << program->log();
    }
    std::string reason;
    ASSERT_TRUE(sandbox.restartDaemon(reason)) << reason;
    // Beyond D-Bus's own wait (25 s), should the call the holder kept outlive the holder.
    ASSERT_TRUE(program->logged("advertising over DNS-SD", 40s)) << program->log();
    KGReceiverDiscovery discovery;
    EXPECT_TRUE(spinUntil([&] { return find(discovery) != nullptr; }));
    const std::optional<int> code = program->endsOnSignal(10s);
    ASSERT_TRUE(code) << program->log();
    EXPECT_EQ(*code, 0) << program->log();
}

// A daemon that was stopped (SIGSTOP) keeps its name on the bus and answers nothing: the discovery
// waits for it on a thread of its own, and lists the receiver once the daemon goes on (SIGCONT).
TEST_F(AvahiDiscovery, AStoppedDaemonHoldsNothingUpAndItsReceiversComeWhenItGoesOn) {
    startReceiver({{"ip", "192.168.77.2"}});
    ASSERT_TRUE(sandbox.stopDaemon());
    // Well before D-Bus gives up on a question (25 s), however slow the machine.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    KGReceiverDiscovery discovery;
    EXPECT_TRUE(discovery.receivers().empty());
    ASSERT_TRUE(sandbox.continueDaemon());
    EXPECT_TRUE(spinUntil(
        [&] { return find(discovery) != nullptr; },
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())));
}

// A daemon that never answers is said not to answer, once D-Bus has given up on it.
TEST_F(AvahiDiscovery, ADaemonThatNeverAnswersIsSaidNotToAnswer) {
    ASSERT_TRUE(sandbox.stopDaemon());
    {
        KGReceiverDiscovery discovery;
        EXPECT_TRUE(spinUntil([&] { return saidNoAnswer(); }, 60s));
        EXPECT_TRUE(discovery.receivers().empty());
        ASSERT_TRUE(sandbox.continueDaemon());
    }
}

// Another process holding the daemon's name and keeping every call unanswered is a daemon that
// does not answer, too.
TEST_F(AvahiDiscovery, AProcessHoldingTheDaemonsNameSilentlyIsSaidNotToAnswer) {
    sandbox.endDaemon();
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    ASSERT_NE(address, nullptr);
    HeldDBusService held(address, "silent-avahi", "/", {"org.freedesktop.Avahi"}, QDBusConnection::SubPath);
    ASSERT_TRUE(held.registered()) << held.failure();
    KGReceiverDiscovery discovery;
    EXPECT_TRUE(spinUntil([&] { return saidNoAnswer(); }, 60s)) << loggedLines();
    EXPECT_GE(held.calls().held(), 1);
}

// Stopped past the no-answer bound at the start, and continued while the search that the service
// starts again at once waits for it: the discovery runs on, lists the receiver, and goes on
// through the next restart (a stream's start).
TEST_F(AvahiDiscovery, ADaemonStoppedPastTheBoundAtTheStartListsTheReceiverOnceItGoesOn) {
    startReceiver({{"ip", "192.168.77.2"}});
    ASSERT_TRUE(sandbox.stopDaemon());
    KGReceiverDiscovery discovery;
    discovery.stop();
    discovery.startBrowsing();
    ASSERT_TRUE(spinUntil([&] { return saidNoAnswer(); }, 60s));
    ASSERT_TRUE(sandbox.continueDaemon());
    ASSERT_TRUE(spinUntil([&] { return find(discovery) != nullptr; }, 60s));
    // Past the moment the first search, given up on, would have started over.
    spinFor(10s);
    EXPECT_NE(find(discovery), nullptr);

    discovery.stop();
    discovery.startBrowsing();
    EXPECT_TRUE(spinUntil([&] { return find(discovery) != nullptr; }, 60s));
    EXPECT_EQ(find(discovery)->preferredIP, "192.168.77.2");
}

// The daemon stops while a receiver is listed and watched (as during a stream), a search starts
// again while it is stopped, and it goes on past the bound: the discovery says so, runs on, and
// lists the receiver and its TXT changes once the daemon answers again.
TEST_F(AvahiDiscovery, ADaemonStoppedWhileListingComesBackWithTheReceiverAfterANewSearch) {
    startReceiver({{"ip", "192.168.77.2"}});
    KGReceiverDiscovery discovery;
    discovery.setSelectedReceivers({"service:" + options.deviceName});
    ASSERT_TRUE(spinUntil([&] { return find(discovery) != nullptr; }, 30s));

    ASSERT_TRUE(sandbox.stopDaemon());
    discovery.stop();
    discovery.startBrowsing();
    EXPECT_TRUE(spinUntil([&] { return saidNoAnswer(); }, 60s));
    ASSERT_TRUE(sandbox.continueDaemon());
    ASSERT_TRUE(spinUntil([&] { return find(discovery) != nullptr; }, 60s));

    auto txt = testreceiver::advertisedTXT(options, receiver->identifierHex());
    txt.emplace_back("netIP", "192.168.77.1");
    ASSERT_TRUE(advertiser.updateTXT(txt));
    EXPECT_TRUE(
        spinUntil([&] { return find(discovery) && find(discovery)->networkIP == "192.168.77.1"; }, 60s));
}

namespace {

// A daemon that allows each client few objects, as a host flooding the network with adverts
// would make any daemon's quota feel.
class CrowdedAvahiDiscovery : public AvahiDiscovery {
protected:
    explicit CrowdedAvahiDiscovery(int objectsPerClient = 40) {
        sandbox.setServerOptions("objects-per-client-max=" + std::to_string(objectsPerClient) +
                                 "\nentries-per-entry-group-max=4096\n");
    }

    void publishDecoys(int count) {
        std::string error;
        ASSERT_TRUE(decoys.publish(count, 60s, error)) << error;
    }

    static size_t decoysListed(const KGReceiverDiscovery& discovery) {
        return static_cast<size_t>(std::count_if(
            discovery.receivers().begin(), discovery.receivers().end(),
            [](const KGDiscoveredReceiver& record) { return record.serviceName.rfind("Decoy ", 0) == 0; }));
    }

    DecoyAdverts decoys;
};

class NarrowAvahiDiscovery : public CrowdedAvahiDiscovery {
protected:
    NarrowAvahiDiscovery() : CrowdedAvahiDiscovery(4) {}
};

} // namespace

TEST_F(CrowdedAvahiDiscovery, MoreDecoysThanTheQuotaStillLetARealReceiverAndItsTXTThrough) {
    publishDecoys(60);
    KGReceiverDiscovery discovery;
    discovery.setSelectedReceivers({"service:" + options.deviceName});
    ASSERT_TRUE(spinUntil([&] { return decoysListed(discovery) >= 30; }, 60s))
        << decoysListed(discovery) << " decoys listed";

    // The receiver appears while the crowd is there and is listed within seconds, as is the crowd.
    startReceiver({{"ip", "192.168.77.2"}});
    ASSERT_TRUE(spinUntil([&] { return find(discovery) != nullptr; }, 20s));
    EXPECT_TRUE(spinUntil([&] { return decoysListed(discovery) == 60; }, 60s))
        << decoysListed(discovery) << " decoys listed";

    // It is selected, so its TXT record is among the watched ones although 60 others came first.
    auto txt = testreceiver::advertisedTXT(options, receiver->identifierHex());
    txt.emplace_back("netIP", "192.168.77.1");
    ASSERT_TRUE(advertiser.updateTXT(txt));
    // Avahi passes the new TXT on as the daemon gets to it: on two loaded cores that can take longer
    // than the listing did.
    EXPECT_TRUE(
        spinUntil([&] { return find(discovery) && find(discovery)->networkIP == "192.168.77.1"; }, 60s));
}

TEST_F(NarrowAvahiDiscovery, RefusedLookupsAreLoggedOnceAndTriedAgain) {
    // Four objects: the browse and three more, while the decoys' instances ask for dozens.
    publishDecoys(8);
    KGReceiverDiscovery discovery;
    discovery.setSelectedReceivers({"service:" + options.deviceName});
    startReceiver({{"ip", "192.168.77.2"}});
    EXPECT_TRUE(spinUntil([&] { return decoysListed(discovery) == 8 && find(discovery) != nullptr; }, 60s))
        << decoysListed(discovery) << " decoys listed";

    auto txt = testreceiver::advertisedTXT(options, receiver->identifierHex());
    txt.emplace_back("netIP", "192.168.77.1");
    ASSERT_TRUE(advertiser.updateTXT(txt));
    EXPECT_TRUE(
        spinUntil([&] { return find(discovery) && find(discovery)->networkIP == "192.168.77.1"; }, 30s));

    int refusals = 0;
    for (const auto& entry : log->all())
        if (entry.message.find("DNS-SD resolution refused by the daemon") != std::string::npos) ++refusals;
    EXPECT_EQ(refusals, 1);
}

namespace {

// Follows one service of a browser of its own, as the discovery would, and keeps what it reports.
class FollowedService final : public ServiceBrowser::Delegate {
public:
    explicit FollowedService(std::string name) : name_(std::move(name)) {
        browser_->setDelegate(this);
        browser_->searchForServices(KGReceiverDiscovery::kServiceType, KGReceiverDiscovery::kDomain);
    }
    ~FollowedService() override {
        browser_->setDelegate(nullptr);
        browser_->stop();
    }

    bool resolved() const { return resolved_; }
    const std::vector<uint8_t>& lastTXT() const { return txt_; }
    bool lastTXTHas(const std::string& entry) const {
        return std::search(txt_.begin(), txt_.end(), entry.begin(), entry.end()) != txt_.end();
    }
    void startMonitoring() { service_->startMonitoring(); }

private:
    void didFindService(const ServiceBrowser::ServicePtr& service, bool) override {
        if (service->name() != name_) return;
        service_ = service;
        service->resolve(5s);
    }
    void didRemoveService(const ServiceBrowser::ServicePtr&, bool) override {}
    void didResolveAddress(const ServiceBrowser::ServicePtr& service) override {
        if (service != service_) return;
        resolved_ = true;
        txt_ = service->txtRecordData().value_or(std::vector<uint8_t>{});
    }
    void didNotResolve(const ServiceBrowser::ServicePtr&) override {}
    void didUpdateTXTRecordData(const ServiceBrowser::ServicePtr& service,
                                const std::vector<uint8_t>& data) override {
        if (service == service_) txt_ = data;
    }

    const std::string name_;
    std::unique_ptr<ServiceBrowser> browser_ = ServiceBrowser::make();
    ServiceBrowser::ServicePtr service_;
    bool resolved_ = false;
    std::vector<uint8_t> txt_;
};

} // namespace

// A watch that opens just after a TXT change (a busy machine's watch of a receiver that changed as
// it was listed) is told of the new record and then of the old one, which the daemon keeps a
// second longer: the old one's removal brings the change.
TEST_F(AvahiDiscovery, AWatchOpenedAsTheTXTChangesEndsWithTheNewRecord) {
    startReceiver({{"ip", "192.168.77.2"}});
    FollowedService late(options.deviceName);
    FollowedService early(options.deviceName);
    ASSERT_TRUE(spinUntil([&] { return late.resolved() && early.resolved(); }));
    early.startMonitoring();
    spinFor(1s);

    auto txt = testreceiver::advertisedTXT(options, receiver->identifierHex());
    txt.emplace_back("netIP", "192.168.77.1");
    ASSERT_TRUE(advertiser.updateTXT(txt));
    // The new record is in the daemon's cache, the old one still too.
    ASSERT_TRUE(spinUntil([&] { return early.lastTXTHas("netIP=192.168.77.1"); }));
    late.startMonitoring();
    spinFor(3s); // past its first reports, both records
    EXPECT_TRUE(spinUntil([&] { return late.lastTXTHas("netIP=192.168.77.1"); }));
}

// A watched TXT change comes with its entries in their order, as a resolution's does: of a repeated
// key the first value counts.
TEST_F(AvahiDiscovery, AWatchedTXTChangeKeepsItsEntriesInTheirOrder) {
    startReceiver({{"ip", "192.168.77.2"}});
    FollowedService followed(options.deviceName);
    ASSERT_TRUE(spinUntil([&] { return followed.resolved(); }));
    followed.startMonitoring();

    auto txt = testreceiver::advertisedTXT(options, receiver->identifierHex());
    txt.emplace_back("netIP", "192.168.77.1");
    txt.emplace_back("netIP", "192.168.77.3");
    ASSERT_TRUE(advertiser.updateTXT(txt));
    // Only the watch reports it; the old record has neither entry.
    ASSERT_TRUE(spinUntil([&] { return followed.lastTXTHas("netIP=192.168.77.3"); }));
    EXPECT_EQ(followed.lastTXT(), TXTRecord::data(txt));
}

namespace {

constexpr const char* kSandboxHelper = "LUMIVANE_AVAHI_SANDBOX_HELPER";

} // namespace

TEST(AvahiSandboxEnd, HelperHoldsAStoppedDaemonUntilItIsKilled) {
    const char* pids = std::getenv(kSandboxHelper);
    if (!pids) GTEST_SKIP() << "runs only as the helper of the sandbox's end";
    AvahiSandbox sandbox;
    std::string reason;
    ASSERT_TRUE(sandbox.start(reason)) << reason;
    ASSERT_TRUE(sandbox.stopDaemon());
    std::ofstream(pids) << sandbox.busPid() << " " << sandbox.daemonPid() << " " << sandbox.folder().string()
                        << "\n";
    ASSERT_TRUE(testkit::tellParent("ready"));
    for (;;)
        ::pause();
}

// A test that crashes or runs out of time takes its bus and daemon with it, a stopped daemon too.
TEST(AvahiSandboxEnd, TheDaemonsEndWithTheTestProcess) {
    if (::access("/usr/sbin/avahi-daemon", X_OK) != 0) SKIP_MISSING_PART() << "no Avahi daemon here";
    const auto dir = testkit::makeTempFolder("lumivane-sandbox-end-");
    ASSERT_FALSE(dir.empty());
    const std::string pids = (dir / "pids").string();
    const pid_t helper = testkit::startSelfHelper("AvahiSandboxEnd.HelperHoldsAStoppedDaemonUntilItIsKilled",
                                                  {{kSandboxHelper, pids}});
    ASSERT_GT(helper, 0);
    pid_t bus = -1;
    pid_t daemon = -1;
    std::string folder;
    std::ifstream(pids) >> bus >> daemon >> folder;
    std::filesystem::remove_all(dir);
    ASSERT_GT(bus, 0);
    ASSERT_GT(daemon, 0);
    EXPECT_FALSE(ended(bus));
    EXPECT_FALSE(ended(daemon));

    ::kill(helper, SIGKILL);
    ::waitpid(helper, nullptr, 0);
    EXPECT_TRUE(spinUntil([&] { return ended(bus) && ended(daemon); }));
    // Left running by a failure, they would outlive this test too.
    for (pid_t pid : {bus, daemon})
        if (!ended(pid)) ::kill(pid, SIGKILL);
    if (std::filesystem::path(folder).filename().string().starts_with("lumivane-avahi-"))
        std::filesystem::remove_all(folder);
}
