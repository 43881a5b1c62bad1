// The discovery's life cycle over a scripted browser: finding, resolving, TXT updates, failed
// resolutions, removal, stop and restart, and reports from another thread.
#include "service/KGReceiverDiscovery.h"
#include "platform/NetworkInterfaces.h"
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
        return service;
    }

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
    EXPECT_EQ(changes, 1);

    service->setTXT({{"name", "Studio"}});
    service->setAddresses({"10.0.0.9", "10.0.0.10", "fe80::1%lo"});
    service->setHostName("studio.local.");
    browser->resolve(service);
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
    EXPECT_EQ(changes, before); // more is coming: no notification yet
    EXPECT_FALSE(attic->monitoring);
    EXPECT_EQ(names(), (std::vector<std::string>{"Office", "Studio"}));
    browser->remove(std::make_shared<ScriptedService>("Studio"));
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
