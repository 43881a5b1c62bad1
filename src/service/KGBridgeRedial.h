#pragma once
#include "session/KGTransportKind.h"

#include <optional>
#include <string>
#include <vector>

namespace lumivane {

class KGDisplaySenderService;
class KGDisplaySenderSession;
class UserDefaults;

// After a cable bridge link comes up (or the machine wakes), lets the connection loop dial the
// receiver's remembered link-local bridge address for 10 s, at most once a second, without waiting
// for discovery to list it again. Main thread only; times are uptime seconds of the automation.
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

    // Watches the links once per process; while they cannot be watched, says so and tries again at
    // the next call.
    static void install();
    static void noteTrigger(const std::string& reason);
    // The addresses are kept in the defaults of the service whose session reached the receiver.
    static void remember(UserDefaults& defaults, const std::string& address, const std::string& identity);
    static std::string rememberable(const std::string& address);
    static std::string rememberedAddress(const UserDefaults& defaults, const std::string& identity);
    static Decision decision(const KGDisplaySenderSession& session, const KGDisplaySenderService& service);
    static Decision decide(const Inputs& inputs);
    static double waitCap(double seconds);

    static std::optional<double> triggeredAt();
    static const std::string& triggerReason();
    static std::optional<double> lastDialAt();
    static void setLastDialAt(std::optional<double> value);
    static bool leftSessionConnecting;

    static void resetForTesting();
};

} // namespace lumivane
