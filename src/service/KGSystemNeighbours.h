#pragma once
#include "service/KGServiceNeighbours.h"

#include <memory>

namespace lumivane {

class KGAddonStore;
class KGReceiverDiscovery;
class ServiceBrowser;

// The neighbours the program runs with: DNS-SD discovery of receivers and this machine's own
// interfaces, the add-on store and the platform's permission answers. The automation is added by its owner
// through further overrides. Main thread only.
class KGSystemNeighbours : public KGServiceNeighbours {
public:
    // Without a browser the system's one is used; discovery starts on the first subscription.
    // Without a store the process-wide one is used.
    explicit KGSystemNeighbours(std::unique_ptr<ServiceBrowser> browser = {}, KGAddonStore* addons = nullptr);
    ~KGSystemNeighbours() override;

    void
    subscribeToReceivers(std::function<void(const std::vector<KGDiscoveredReceiver>&)> onReceivers) override;
    void stopDiscovery() override;
    void startDiscovery() override;
    void setSelectedReceivers(std::vector<std::string> identities) override;
    bool hasDirectCableInterface() const override;
    std::vector<KGLocalLinkInterface>
    detectLocalInterfaces(const std::vector<std::string>& receiverIPs) const override;
    std::optional<KGLocalLinkInterface> interfaceReaching(const std::string& receiverIP,
                                                          const std::string& localIP,
                                                          KGTransportKind kind) const override;
    bool isCapabilityEnabled(std::string_view capability) const override;
    void refreshAddons() override;
    std::vector<KGAddonRecord> addonRecords() const override;
    bool isAddonEnabled(const KGAddonRecord& record) const override;
    std::optional<bool> storedAddonChoice(const KGAddonRecord& record) const override;
    void setAddonEnabled(bool enabled, const KGAddonRecord& record) override;
    void subscribeToAddons(std::function<void()> onChange) override;
    // Read afresh on every call from the shared permissions, which never prompt.
    KGPrivacyGrants privacyGrants() const override;
    // This program's relay: its own windows through an event filter, the rest through raw input.
    std::shared_ptr<KGInputRelayPort> makeInputRelay() override;

    KGReceiverDiscovery* discovery() const { return discovery_.get(); }

private:
    KGReceiverDiscovery& ensureDiscovery();

    KGAddonStore& addons() const;

    std::unique_ptr<ServiceBrowser> browser_;
    KGAddonStore* addons_;
    std::unique_ptr<KGReceiverDiscovery> discovery_;
    std::vector<std::shared_ptr<void>> subscriptions_;
};

} // namespace lumivane
