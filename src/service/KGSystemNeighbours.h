#pragma once
#include "service/KGServiceNeighbours.h"

#include <memory>

namespace lumivane {

class KGReceiverDiscovery;
class ServiceBrowser;

// The neighbours the program runs with: DNS-SD discovery of receivers and this machine's own
// interfaces. The automation and the add-on store are added by their own owners through further
// overrides. Main thread only.
class KGSystemNeighbours : public KGServiceNeighbours {
public:
    // Without a browser the system's one is used; discovery starts on the first subscription.
    explicit KGSystemNeighbours(std::unique_ptr<ServiceBrowser> browser = {});
    ~KGSystemNeighbours() override;

    void
    subscribeToReceivers(std::function<void(const std::vector<KGDiscoveredReceiver>&)> onReceivers) override;
    void stopDiscovery() override;
    void startDiscovery() override;
    bool hasDirectCableInterface() const override;
    std::vector<KGLocalLinkInterface> detectLocalInterfaces() const override;

    KGReceiverDiscovery* discovery() const { return discovery_.get(); }

private:
    KGReceiverDiscovery& ensureDiscovery();

    std::unique_ptr<ServiceBrowser> browser_;
    std::unique_ptr<KGReceiverDiscovery> discovery_;
    std::vector<std::shared_ptr<void>> subscriptions_;
};

} // namespace lumivane
