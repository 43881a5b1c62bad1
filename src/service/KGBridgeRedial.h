#pragma once
#include "session/KGTransportKind.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumivane {

class KGDisplaySenderService;
class KGDisplaySenderSession;
class KGSenderAutomation;
class UserDefaults;

// After a cable bridge link comes up (or the machine wakes), lets the connection loop dial the
// receiver's remembered link-local bridge address for 10 s, at most once a second, without waiting
// for discovery to list it again. One per automation, on its clock (times are uptime seconds of
// it); a trigger wakes the automation's waits. Main thread only.
class KGBridgeRedial {
public:
    static constexpr const char* kAddressesKey = "qel.bridgeRedial.addresses";
    static constexpr double kTriggerWindow = 10.0;
    static constexpr double kDialSpacing = 1.0;

    struct Inputs {
        KGTransportKind transport = KGTransportKind::thunderboltBridge;
        bool sessionBusy = false;
        bool sleeping = false;
        bool listedWithBridgeAddress = false;
        std::string rememberedAddress;
        std::string localBridgeIP;
        std::optional<double> secondsSinceTrigger;
        std::optional<double> secondsSinceLastDial;
        std::vector<std::string> cableBridgesIPv6;
        bool receiverUsesOwnDesktop = false;
        bool operator==(const Inputs&) const = default;
    };
    struct Decision {
        bool redial = false;
        std::string address;
        std::string localAddress;
        bool operator==(const Decision&) const = default;
        static Decision noRedial() { return {}; }
    };

    explicit KGBridgeRedial(KGSenderAutomation& automation);
    ~KGBridgeRedial();
    KGBridgeRedial(const KGBridgeRedial&) = delete;
    KGBridgeRedial& operator=(const KGBridgeRedial&) = delete;

    // Watches the links once; while they cannot be watched, says so and tries again at the next
    // call.
    void install();
    void noteTrigger(const std::string& reason);
    // The addresses are kept in the defaults of the service whose session reached the receiver.
    static void remember(UserDefaults& defaults, const std::string& address, const std::string& identity);
    static std::string rememberable(const std::string& address);
    static std::string rememberedAddress(const UserDefaults& defaults, const std::string& identity);
    Decision decision(const KGDisplaySenderSession& session, const KGDisplaySenderService& service);
    static Decision decide(const Inputs& inputs);
    double waitCap(double seconds) const;

    std::optional<double> triggeredAt() const { return triggeredAt_; }
    const std::string& triggerReason() const { return triggerReason_; }
    std::optional<double> lastDialAt() const { return lastDialAt_; }
    void setLastDialAt(std::optional<double> value) { lastDialAt_ = value; }
    // A redial left the session dialling: the loop stops it once no redial is due.
    bool leftSessionConnecting = false;

private:
    // What the link watch last saw of one interface: whether its link is up, and its addresses.
    struct LinkState {
        bool active = false;
        std::set<std::string> ipv4;
        std::set<std::string> ipv6;
    };
    using LinkTable = std::map<std::string, LinkState>;

    static LinkTable readLinks();
    static std::vector<std::string> countedChanges(const LinkTable& before, const LinkTable& now);
    void linksChanged();

    KGSenderAutomation& automation_;
    std::shared_ptr<void> subscription_; // NetworkInterfaces::Subscription; none until watched
    LinkTable links_;
    std::optional<double> triggeredAt_;
    std::string triggerReason_;
    std::optional<double> lastDialAt_;
};

} // namespace lumivane
