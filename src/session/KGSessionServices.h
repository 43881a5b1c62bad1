#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumivane {

// One receiver as discovery announced it, as far as a session looks at it.
struct KGSessionReceiverInfo {
    std::string stableIdentity; // "receiver:" + id, or "service:" + service name
    std::optional<std::string> shortHostName;
    std::string preferredIP;
    std::string thunderboltIP;
    std::string thunderboltIPv6;
    std::string networkIP;
    // True when a stored identity text names this receiver (discovery's own matching rule).
    std::function<bool(const std::string&)> matchesPersistedIdentity;
};

// The discovered receiver a session talks to: the first whose identity matches the session's
// selected receiver, or one of whose addresses is the session's receiver address.
std::optional<KGSessionReceiverInfo> sessionReceiver(const std::vector<KGSessionReceiverInfo>& receivers,
                                                     const std::string& selectedReceiverID,
                                                     const std::string& receiverIP);

// One up, non-loopback IPv4 interface of this computer.
struct KGSessionIPv4Interface {
    std::string name;
    std::string address;
};

// What a session needs of the sender service, discovery, the automation, the input relay and the
// model. The base class is a complete stand-alone answer (no receivers discovered, nothing
// remembered, nothing suspended) for tools and tests; the service installs its own subclass with
// setShared. Everything is called on the main thread.
class KGSessionServices {
public:
    virtual ~KGSessionServices() = default;

    // Discovery, in the service's order.
    virtual std::vector<KGSessionReceiverInfo> discoveredReceivers() const { return {}; }

    // Local interfaces and the address rules of the connection diagnostics.
    virtual std::vector<KGSessionIPv4Interface> currentIPv4Interfaces() const;
    virtual std::optional<std::string>
    interfaceName(const std::string& localIP, const std::vector<KGSessionIPv4Interface>& interfaces) const;
    virtual std::string scopedReceiverHost(const std::string& receiverIP, const std::string& localIP,
                                           const std::vector<KGSessionIPv4Interface>& interfaces) const;
    virtual std::optional<std::string> ipv6Scope(const std::string& address) const;
    virtual bool isScopedBridgeIPv6(const std::string& address) const;

    // The bridge redial's memory of a receiver's link-local address.
    virtual void rememberBridgeAddress(const std::string& /*address*/, const std::string& /*identity*/) {}
    // The sleep gate: the machine is on its way to sleep.
    virtual bool isSystemSleeping() const { return false; }
    // Stops the automatic-connection loop until a person connects again.
    virtual void suspendAutomaticReconnect(const std::string& reason);

    // The input relay's debug log.
    virtual bool inputDebugDetailed() const { return false; }
    virtual void enqueueInputDebugLine(const std::string& /*line*/) {}
    // Summary mode: counts one input event received from the receiver (a line once per window).
    virtual void countReceivedInputEvent() {}

    // This computer's general pasteboard, as plain text, from the session `sessionID`.
    // Takes the text over: a large one is never copied on its way.
    virtual void putOnPasteboard(std::string /*text*/, const std::string& /*sessionID*/) {}

    static std::shared_ptr<KGSessionServices> shared();
    // Nothing brings the stand-alone answer back.
    static void setShared(std::shared_ptr<KGSessionServices> services);
};

} // namespace lumivane
