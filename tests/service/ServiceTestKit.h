#pragma once
#include "link/QELPairingStore.h"
#include "platform/UserDefaultsStores.h"
#include "platform/sim/FakeClock.h"
#include "service/KGDisplaySenderService.h"

#include <QCoreApplication>

#include <memory>
#include <string>
#include <vector>

namespace lumivane::testkit {

// Neighbours driven by the test: receivers and interfaces it sets, capabilities it switches,
// and a record of what the service asked for.
class FakeNeighbours final : public KGServiceNeighbours {
public:
    struct OneShot {
        std::vector<uint8_t> packet;
        std::vector<std::string> hosts;
        std::vector<uint8_t> expectedID;
    };

    void
    subscribeToReceivers(std::function<void(const std::vector<KGDiscoveredReceiver>&)> onReceivers) override {
        onReceivers_ = std::move(onReceivers);
        onReceivers_(receivers);
    }
    void stopDiscovery() override { ++discoveryStops; }
    KGPrivacyGrants privacyGrants() const override { return grants; }
    void startDiscovery() override { ++discoveryStarts; }
    void setSelectedReceivers(std::vector<std::string> identities) override {
        selectedReceivers = std::move(identities);
    }
    std::vector<KGLocalLinkInterface>
    detectLocalInterfaces(const std::vector<std::string>& receiverIPs) const override {
        return systemInterfaces ? lumivane::detectLocalInterfaces(receiverIPs) : interfaces;
    }
    std::optional<KGLocalLinkInterface> interfaceReaching(const std::string& receiverIP,
                                                          const std::string& localIP,
                                                          KGTransportKind kind) const override {
        return lumivane::interfaceReaching(receiverIP, localIP, kind);
    }
    bool isCapabilityEnabled(std::string_view capability) const override {
        return capability == "network-link"  ? networkLink
               : capability == "audio-relay" ? audioRelay
                                             : inputDockstation;
    }
    std::vector<KGAddonRecord> addonRecords() const override { return addons; }
    bool isAddonEnabled(const KGAddonRecord& record) const override {
        auto found = addonOverrides.find(record.id());
        return found != addonOverrides.end() ? found->second : record.manifest.defaultEnabled;
    }
    std::optional<bool> storedAddonChoice(const KGAddonRecord& record) const override {
        auto found = addonOverrides.find(record.id());
        return found != addonOverrides.end() ? std::optional(found->second) : std::nullopt;
    }
    // Switching a record switches the capabilities it lists.
    void setAddonEnabled(bool enabled, const KGAddonRecord& record) override {
        addonOverrides[record.id()] = enabled;
        for (auto capability : record.manifest.capabilities)
            (capability == KGAddonCapability::networkLink  ? networkLink
             : capability == KGAddonCapability::audioRelay ? audioRelay
                                                           : inputDockstation) = enabled;
    }
    void subscribeToAutomationChanges(std::function<void()> onChange) override {
        onAutomation_ = std::move(onChange);
    }
    bool continuousConnectLoopRunning() const override { return loopRunning; }
    void suspendAutomaticReconnect(const std::string& reason) override { suspended.push_back(reason); }
    void installSleepGate() override { ++sleepGateInstalls; }
    void subscribeToActivation(std::function<void()> onActive) override { onActive_ = std::move(onActive); }
    bool sendOneShot(std::vector<uint8_t> packet, std::vector<std::string> hosts,
                     std::vector<uint8_t> expectedID, std::shared_ptr<QELPairingStore>) override {
        oneShots.push_back({std::move(packet), std::move(hosts), std::move(expectedID)});
        return true;
    }
    void terminate() override {
        ++terminations;
        if (onTerminate) onTerminate();
    }
    std::string programPath() const override { return program; }

    // Announces a new receiver list, as discovery would.
    void announce(std::vector<KGDiscoveredReceiver> list) {
        receivers = std::move(list);
        if (onReceivers_) onReceivers_(receivers);
    }
    void automationChanged() {
        if (onAutomation_) onAutomation_();
    }
    void becomeActive() {
        if (onActive_) onActive_();
    }

    std::vector<KGDiscoveredReceiver> receivers;
    std::vector<KGLocalLinkInterface> interfaces;
    // Set: this machine's own interfaces (the test's network namespace), read as the program does.
    bool systemInterfaces = false;
    std::vector<KGAddonRecord> addons;
    std::map<std::string, bool> addonOverrides;
    bool networkLink = false;
    bool audioRelay = true;
    bool inputDockstation = true;
    bool loopRunning = false;
    int discoveryStops = 0;
    int discoveryStarts = 0;
    int sleepGateInstalls = 0;
    int terminations = 0;
    std::function<void()> onTerminate;
    // What a relaunch would start once the test has ended.
    std::string program = "/bin/true";
    std::vector<std::string> suspended;
    std::vector<std::string> selectedReceivers;
    std::vector<OneShot> oneShots;
    KGPrivacyGrants grants; // what the setup check reads

private:
    std::function<void(const std::vector<KGDiscoveredReceiver>&)> onReceivers_;
    std::function<void()> onAutomation_;
    std::function<void()> onActive_;
};

// One service over in-memory defaults, a fake clock and fake neighbours; `restart()` drops it
// and makes a new one over the same defaults, as a relaunch would.
class ServiceFixture {
public:
    ServiceFixture() { observeWrites(); }

    KGDisplaySenderService& service() {
        if (!service_) start();
        return *service_;
    }
    void start() {
        KGDisplaySenderService::Environment environment;
        environment.defaults = defaults;
        environment.clock = &clock;
        environment.pairingStore = pairing;
        environment.neighbours = otherNeighbours ? otherNeighbours : neighbours;
        environment.sessionEnvironment = sessionEnvironment;
        environment.installSessionMedia = installSessionMedia;
        service_ = std::make_unique<KGDisplaySenderService>(std::move(environment));
    }
    void restart() {
        service_.reset();
        start();
    }
    // Runs what is queued on the main queue (saves, clipboard checks, pokes).
    static void turn() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    KGDisplaySenderSession& session(size_t index) { return *service().sessions().at(index); }

    // The stored session records as JSON.
    nlohmann::json storedRecords() const {
        auto bytes = defaults->data(PersistedSession::kDefaultsKey);
        if (!bytes) return nullptr;
        return nlohmann::json::parse(bytes->begin(), bytes->end());
    }
    void storeRecords(const nlohmann::json& records) {
        std::string text = records.dump();
        defaults->setData(PersistedSession::kDefaultsKey, std::vector<uint8_t>(text.begin(), text.end()));
    }
    void storeText(const std::string& text) {
        defaults->setData(PersistedSession::kDefaultsKey, std::vector<uint8_t>(text.begin(), text.end()));
    }
    int writesOf(const std::string& key) const {
        auto found = writes_->find(key);
        return found == writes_->end() ? 0 : found->second;
    }

    FakeClock clock;
    // In memory unless a test sets another store before the service starts.
    std::shared_ptr<UserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    std::shared_ptr<QELPairingStore> pairing =
        std::make_shared<QELPairingStore>("com.vellacor.lumivane.pairing.test", defaults);
    std::shared_ptr<FakeNeighbours> neighbours = std::make_shared<FakeNeighbours>();
    // When set, the service runs with these in place of the fake ones.
    std::shared_ptr<KGServiceNeighbours> otherNeighbours;
    // Handed to the sessions the service makes (a receiver's port, power signals).
    KGDisplaySenderSession::Environment sessionEnvironment;
    // The service's sessions stay on their link here unless a test streams for real.
    std::function<void(KGDisplaySenderSession&)> installSessionMedia = [](KGDisplaySenderSession&) {};

private:
    void observeWrites() {
        auto writes = writes_;
        defaults->addObserver([writes](const std::string& key) { ++(*writes)[key]; });
    }
    std::shared_ptr<std::map<std::string, int>> writes_ = std::make_shared<std::map<std::string, int>>();
    std::unique_ptr<KGDisplaySenderService> service_;
};

// A service over the given defaults (a file store, say), as a program start makes one.
inline std::unique_ptr<KGDisplaySenderService> serviceOver(std::shared_ptr<UserDefaults> defaults,
                                                           FakeClock& clock,
                                                           std::shared_ptr<FakeNeighbours> neighbours) {
    KGDisplaySenderService::Environment environment;
    environment.defaults = defaults;
    environment.clock = &clock;
    environment.pairingStore =
        std::make_shared<QELPairingStore>("com.vellacor.lumivane.pairing.test", defaults);
    environment.neighbours = std::move(neighbours);
    environment.installSessionMedia = [](KGDisplaySenderSession&) {};
    return std::make_unique<KGDisplaySenderService>(std::move(environment));
}

// A complete record as the writer makes it, to be varied by each case.
inline nlohmann::json fullRecord() {
    return {{"transportKind", "networkLink"},
            {"localInterfaceIP", "10.0.0.5"},
            {"receiverIP", "10.0.0.9"},
            {"selectedReceiverID", "receiver:R1"},
            {"capturePreset", "smooth1080p60"},
            {"captureSource", "extendedDesktop"},
            {"audioEnabled", false},
            {"brightness", 0.25},
            {"inputGestureMode", "relayToSlave"},
            {"volume", 0.75},
            {"inputControlRole", "receiverMaster"},
            {"inputBindings", nlohmann::json::array({{{"id", "0f8fad5b-d9cb-469f-a165-70867728950e"},
                                                      {"trigger", {{"keyCode", 12}, {"modifiers", 9}}},
                                                      {"action", {{"keyCode", 13}, {"modifiers", 8}}},
                                                      {"enabled", true}}})},
            {"matchRenderToStream", true},
            {"codecPreference", "hevc"}};
}

} // namespace lumivane::testkit
