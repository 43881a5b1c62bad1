#pragma once
#include "input/KGInputRelayPort.h"
#include "service/KGAddonRecord.h"
#include "service/KGDiscoveredReceiver.h"
#include "service/KGLocalLinkInterface.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane {

class QELPairingStore;
class KGSenderAutomation;

// This computer's privacy permissions, as the setup check reads them (never prompting).
struct KGPrivacyGrants {
    bool screenRecording = true;
    bool inputMonitoring = true;
    bool accessibility = true;
    // The desktop has still to answer (GNOME's compositor is asked without waiting).
    bool screenRecordingNotKnownYet = false;
    bool accessibilityNotKnownYet = false;
};

// What the sender service asks of its neighbours: receiver discovery and the local interface
// inventory, the add-on store, the automation and its sleep gate, the one-shot sender and the
// application. This base class is a complete stand-alone answer (nothing discovered, no
// interfaces, every capability on, no automation running) for tools and tests; the program
// plugs the real parts in through a subclass. Everything is called on the main thread.
class KGServiceNeighbours {
public:
    virtual ~KGServiceNeighbours() = default;

    // Discovery: `onReceivers` gets the current list at once and then every new list.
    virtual void
    subscribeToReceivers(std::function<void(const std::vector<KGDiscoveredReceiver>&)> onReceivers);
    // Stops browsing and resolving and empties the list of receivers.
    virtual void stopDiscovery() {}
    // Browses for receivers ("_kestrelgate._tcp." in "local.").
    virtual void startDiscovery() {}
    // The receivers the sessions have selected (their stored identities): discovery follows their
    // TXT records first and lists them however crowded the network.
    virtual void setSelectedReceivers(std::vector<std::string> /*identities*/) {}
    // Whether a direct cable interface exists right now (the default of a receiver's dial address).
    virtual bool hasDirectCableInterface() const { return false; }

    // The up, non-loopback IPv4 interfaces with the transport each serves, in transport, name,
    // address order; `receiverIPs` are the known receivers' addresses (KGLocalLinkInterface.h).
    virtual std::vector<KGLocalLinkInterface>
    detectLocalInterfaces(const std::vector<std::string>& /*receiverIPs*/) const {
        return {};
    }
    // The interface a live session's dial to `receiverIP` (from `localIP` when set) leaves through.
    virtual std::optional<KGLocalLinkInterface> interfaceReaching(const std::string& /*receiverIP*/,
                                                                  const std::string& /*localIP*/,
                                                                  KGTransportKind /*kind*/) const {
        return std::nullopt;
    }

    // Add-ons: capabilities by their raw names ("audio-relay", "network-link", "input-dockstation").
    virtual bool isCapabilityEnabled(std::string_view /*capability*/) const { return true; }
    virtual void refreshAddons() {}
    // The add-on records and a person's switch of one (the app model's add-on choices); the
    // stand-alone answer has none to switch.
    virtual std::vector<KGAddonRecord> addonRecords() const { return {}; }
    virtual bool isAddonEnabled(const KGAddonRecord& record) const { return record.manifest.defaultEnabled; }
    virtual void setAddonEnabled(bool /*enabled*/, const KGAddonRecord& /*record*/) {}
    // The switch a person stored for the add-on (now or in an earlier version); absent while it
    // follows its manifest's default.
    virtual std::optional<bool> storedAddonChoice(const KGAddonRecord& /*record*/) const {
        return std::nullopt;
    }
    // `onChange` runs at once and then whenever the add-on records change.
    virtual void subscribeToAddons(std::function<void()> onChange);

    // The automation: the service hands over the one it owns at start (and none as it ends); the
    // notification "qel.automaticConnectionDidChange"; whether its continuous connection loop
    // runs; suspending automatic reconnection; installing the sleep gate.
    virtual void attachAutomation(KGSenderAutomation* /*automation*/) {}
    virtual void subscribeToAutomationChanges(std::function<void()> /*onChange*/) {}
    virtual bool continuousConnectLoopRunning() const { return false; }
    virtual void suspendAutomaticReconnect(const std::string& /*reason*/) {}
    virtual void installSleepGate() {}
    // The sleep gate: the machine is on its way to sleep.
    virtual bool isSystemSleeping() const { return false; }

    // The application became the active one (the person came back to it).
    virtual void subscribeToActivation(std::function<void()> /*onActive*/) {}

    // One sealed packet to a paired receiver this computer is not connected to.
    virtual bool sendOneShot(std::vector<uint8_t> packet, std::vector<std::string> hosts,
                             std::vector<uint8_t> expectedID, std::shared_ptr<QELPairingStore> store);

    // Ends the application, once the work already handed to the main thread has run.
    virtual void terminate();
    // The program a relaunch starts again: this process's own.
    virtual std::string programPath() const;

    // The permissions this computer holds now, read without prompting; the stand-alone answer
    // grants all three.
    virtual KGPrivacyGrants privacyGrants() const { return {}; }
    // The one input relay the service arms for the session that controls its receiver.
    virtual std::shared_ptr<KGInputRelayPort> makeInputRelay() {
        return std::make_shared<KGIdleInputRelay>();
    }
};

} // namespace lumivane
