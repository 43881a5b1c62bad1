// The discovery's life cycle over a scripted browser: finding, resolving, TXT updates, failed
// resolutions, removal, stop and restart, reports from another thread, and what bounds the cost
// of a crowded network: one notification per turn, the cap on the list and on TXT watches.
#include "service/KGReceiverDiscovery.h"
#include "platform/NetworkInterfaces.h"
#include "platform/sim/MemoryUnifiedLog.h"
#include "platform/sim/ScriptedNetworkInterfaces.h"
#include "platform/sim/ScriptedServiceBrowser.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <net/if.h>

#include <chrono>
#include <thread>

using namespace lumivane;
using namespace std::chrono_literals;

namespace {

class DiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto owned = std::make_unique<ScriptedServiceBrowser>();
        browser = owned.get();
        interfaces = std::make_shared<ScriptedNetworkInterfaces>();
        previous = NetworkInterfaces::setCurrent(interfaces);
        discovery = std::make_unique<KGReceiverDiscovery>(std::move(owned));
        subscription = discovery->observe([this] { ++changes; });
    }
    void TearDown() override {
        discovery.reset();
        NetworkInterfaces::setCurrent(previous);
    }

    std::shared_ptr<ScriptedService> resolved(const std::string& name,
                                              const std::vector<std::pair<std::string, std::string>>& txt,
                                              const std::vector<std::string>& addresses = {}) {
        auto service = browser->find(name);
        service->setTXT(txt);
        service->setAddresses(addresses);
        browser->resolve(service);
        turn();
        return service;
    }

    // Runs the event-loop turn in which observers hear of the changes.
    static void turn() { QCoreApplication::processEvents(); }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& r : discovery->receivers())
            out.push_back(r.serviceName);
        return out;
    }

    ScriptedServiceBrowser* browser = nullptr;
    std::shared_ptr<ScriptedNetworkInterfaces> interfaces;
    std::shared_ptr<NetworkInterfaces> previous;
    std::unique_ptr<KGReceiverDiscovery> discovery;
    KGReceiverDiscovery::Subscription subscription;
    int changes = 0;
};

} // namespace

TEST_F(DiscoveryTest, BrowsesAtOnceAndListsOnlyAfterResolution) {
    EXPECT_TRUE(browser->searching());
    EXPECT_EQ(browser->type(), "_kestrelgate._tcp.");
    EXPECT_EQ(browser->domain(), "local.");

    auto service = browser->find("Studio");
    EXPECT_EQ(service->resolveCalls, 1);
    EXPECT_EQ(service->resolveTimeout, 5000ms);
    EXPECT_TRUE(discovery->receivers().empty());
    EXPECT_EQ(changes, 0); // observers hear in the next turn
    turn();
    EXPECT_EQ(changes, 1);

    service->setTXT({{"name", "Studio"}});
    service->setAddresses({"10.0.0.9", "10.0.0.10", "fe80::1%lo"});
    service->setHostName("studio.local.");
    browser->resolve(service);
    turn();
    ASSERT_EQ(discovery->receivers().size(), 1u);
    const auto& record = discovery->receivers()[0];
    EXPECT_EQ(record.preferredIP, "10.0.0.10");
    EXPECT_EQ(record.resolvedIPv4Addresses, (std::vector<std::string>{"10.0.0.10", "10.0.0.9"}));
    EXPECT_EQ(record.hostName, "studio.local.");
    EXPECT_TRUE(service->monitoring);

    // A TXT change updates the record in place; the record survives losing its addresses.
    browser->updateTXT(service, TXTRecord::data({{"name", "Studio 2"}, {"ip", "10.0.0.1"}}));
    ASSERT_EQ(discovery->receivers().size(), 1u);
    EXPECT_EQ(discovery->receivers()[0].receiverName, "Studio 2");
    EXPECT_EQ(discovery->receivers()[0].preferredIP, "10.0.0.1");
    service->setAddresses({});
    browser->updateTXT(service, TXTRecord::data({{"name", "Studio 3"}}));
    ASSERT_EQ(discovery->receivers().size(), 1u);
    EXPECT_EQ(discovery->receivers()[0].receiverName, "Studio 2");
}

TEST_F(DiscoveryTest, FailedResolutionListsOnlyWithTXTData) {
    auto silent = browser->find("Silent");
    browser->failResolve(silent);
    EXPECT_TRUE(discovery->receivers().empty());

    auto known = browser->find("Known");
    known->setTXT({{"ip", "10.0.0.5"}});
    browser->failResolve(known);
    EXPECT_EQ(names(), (std::vector<std::string>{"Known"}));
    EXPECT_FALSE(known->monitoring);
}

TEST_F(DiscoveryTest, RemovalDropsEveryRecordOfTheServiceName) {
    resolved("Studio", {{"ip", "10.0.0.1"}});
    resolved("Office", {{"ip", "10.0.0.2"}});
    auto attic = resolved("Attic", {{"ip", "10.0.0.3"}});
    EXPECT_EQ(names(), (std::vector<std::string>{"Attic", "Office", "Studio"}));

    const int before = changes;
    browser->remove(attic, true);
    turn();
    EXPECT_EQ(changes, before); // more is coming: no notification yet
    EXPECT_FALSE(attic->monitoring);
    EXPECT_EQ(names(), (std::vector<std::string>{"Office", "Studio"}));
    browser->remove(std::make_shared<ScriptedService>("Studio"));
    turn();
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"Office"}));
}

TEST_F(DiscoveryTest, StopForgetsEverythingAndRestartBrowsesAgain) {
    auto studio = resolved("Studio", {{"ip", "10.0.0.1"}});
    discovery->stop();
    EXPECT_FALSE(browser->searching());
    EXPECT_TRUE(studio->stopped);
    EXPECT_FALSE(studio->monitoring);
    EXPECT_TRUE(discovery->receivers().empty());

    discovery->startBrowsing();
    EXPECT_EQ(browser->searches(), 2);
    resolved("Studio", {{"ip", "10.0.0.1"}});
    EXPECT_EQ(names(), (std::vector<std::string>{"Studio"}));
}

TEST_F(DiscoveryTest, AdvertisedThunderboltIPv6UsesTheCurrentCableBridges) {
    interfaces->setAddresses(std::vector<InterfaceAddress>{
        InterfaceAddress::make("bridge0", "fe80::10", IFF_UP | IFF_RUNNING),
        InterfaceAddress::make("bridge1", "fe80::11", IFF_UP), // not running
    });
    interfaces->setPorts({{"bridge0", NetworkPort::Type::bridge}, {"bridge1", NetworkPort::Type::bridge}});
    resolved("Studio", {{"tbIP6", "fe80::1"}});
    ASSERT_EQ(discovery->receivers().size(), 1u);
    EXPECT_EQ(discovery->receivers()[0].thunderboltIPv6, "fe80::1%bridge0");
    EXPECT_EQ(discovery->receivers()[0].preferredIP, "");
}

TEST_F(DiscoveryTest, ReportsFromAnotherThreadArriveOnTheMainThread) {
    std::shared_ptr<ScriptedService> service;
    std::thread other([&] {
        service = browser->find("Studio");
        service->setTXT({{"ip", "10.0.0.1"}});
        browser->resolve(service);
    });
    other.join();
    EXPECT_TRUE(discovery->receivers().empty()); // queued, not run on the other thread
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (discovery->receivers().empty() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(names(), (std::vector<std::string>{"Studio"}));

    // Work queued for a discovery that is gone is dropped.
    std::thread late([&] { browser->remove(service); });
    late.join();
    discovery.reset();
    QCoreApplication::processEvents();
}

TEST_F(DiscoveryTest, ATurnsChangesReachObserversOnceInOrder) {
    const int before = changes;
    std::vector<std::shared_ptr<ScriptedService>> services;
    for (const char* name : {"Studio", "attic", "Office", "Basement", "studio"}) {
        auto service = browser->find(name, true);
        service->setTXT({{"ip", "10.0.0.1"}});
        browser->resolve(service);
        services.push_back(service);
    }
    browser->updateTXT(services[0], TXTRecord::data({{"ip", "10.0.0.2"}}));
    browser->remove(services[3]);
    EXPECT_EQ(names(), (std::vector<std::string>{"attic", "Office", "Studio", "studio"}));
    EXPECT_EQ(changes, before);
    turn();
    EXPECT_EQ(changes, before + 1);
    turn();
    EXPECT_EQ(changes, before + 1); // nothing new, nothing heard
}

TEST_F(DiscoveryTest, TheListIsCappedWithOneLineButSelectedReceiversAlwaysGetIn) {
    auto log = std::make_shared<MemoryUnifiedLog>();
    UnifiedLog::setShared(log);
    const size_t cap = KGReceiverDiscovery::kMaxReceivers;
    std::vector<std::shared_ptr<ScriptedService>> crowd;
    for (size_t i = 0; i < cap + 2; ++i) {
        auto service = browser->find("Crowd " + std::to_string(1000 + i), true);
        service->setTXT({{"ip", "10.1.0.1"}});
        browser->resolve(service);
        crowd.push_back(service);
    }
    auto studio =
        resolved("Studio", {{"ip", "10.0.0.1"}, {"receiverID", "1b4e28ba-2fa1-11d2-883f-0016d3cca427"}});
    ASSERT_EQ(discovery->receivers().size(), cap);
    EXPECT_EQ(names().back(), "Crowd " + std::to_string(999 + cap));
    int lines = 0;
    for (const auto& entry : log->all())
        if (entry.message.find("lists at most 256 receivers") != std::string::npos) ++lines;
    EXPECT_EQ(lines, 1);

    // A listed record still takes its updates while the list is full.
    browser->updateTXT(crowd[0], TXTRecord::data({{"ip", "10.1.0.2"}}));
    EXPECT_EQ(discovery->receivers()[0].preferredIP, "10.1.0.2");

    // A session's receiver gets in however full the list is.
    discovery->setSelectedReceivers({"receiver:1B4E28BA-2FA1-11D2-883F-0016D3CCA427"});
    EXPECT_EQ(discovery->receivers().size(), cap + 1);
    EXPECT_EQ(names().back(), "Studio");

    // Room made by removals goes to the oldest advert left out; the selected one took room too.
    browser->remove(crowd[0]);
    browser->remove(crowd[1]);
    auto listed = names();
    EXPECT_EQ(listed.size(), cap);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "Crowd " + std::to_string(1000 + cap)), 1);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "Crowd " + std::to_string(1001 + cap)), 0);
    UnifiedLog::setShared(nullptr);
}

TEST_F(DiscoveryTest, TXTWatchesAreBoundedAndTheSelectedReceiversComeFirst) {
    const size_t bound = KGReceiverDiscovery::kMaxWatched;
    std::vector<std::shared_ptr<ScriptedService>> crowd;
    for (size_t i = 0; i < bound + 4; ++i)
        crowd.push_back(resolved("Crowd " + std::to_string(10 + i), {{"ip", "10.1.0.1"}}));
    auto watching = [&] {
        return std::count_if(crowd.begin(), crowd.end(),
                             [](const auto& service) { return service->monitoring; });
    };
    EXPECT_EQ(static_cast<size_t>(watching()), bound);
    EXPECT_FALSE(crowd.back()->monitoring);

    discovery->setSelectedReceivers({"service:" + crowd.back()->name()});
    turn();
    EXPECT_TRUE(crowd.back()->monitoring);
    EXPECT_EQ(static_cast<size_t>(watching()), bound);

    // A watched service that leaves makes room for one that was not watched.
    browser->remove(crowd.front());
    crowd.erase(crowd.begin());
    turn();
    EXPECT_EQ(static_cast<size_t>(watching()), bound);
}
