#pragma once
#include "service/KGConnectionProbe.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumivane {

// What the choice reads of the system; each absent member means the system's own (current
// interfaces, hardware kinds, the real probe on port 54321 with 16 MiB in 3.0 s).
struct KGConnectionPathChoiceEnvironment {
    using Probe = std::function<KGConnectionProbeResult(const KGConnectionCandidate&)>;
    std::function<std::vector<KGConnectionDiagnostics::LocalInterface>()> interfaces;
    std::function<KGConnectionDiagnostics::HardwareKinds()> hardwareKinds;
    Probe probe;
    double pauseSeconds = 0.1;
};

// Picks the path of a "connect" action that names one: lists the candidates between this
// machine's interfaces and the receiver's addresses, probes those the preference allows one after
// another on a background thread, and keeps the best measurement. Lines go to the automation log.
class KGConnectionPathChoice {
public:
    using Probe = KGConnectionPathChoiceEnvironment::Probe;
    using Environment = KGConnectionPathChoiceEnvironment;

    // The candidates the choice would probe, in probing order: only interfaces holding the
    // requested local address when one is given, only kinds the preference allows.
    static std::vector<KGConnectionCandidate> candidates(const KGDiscoveredReceiver& receiver,
                                                         KGConnectionPathPreference preference,
                                                         const std::optional<std::string>& requestedLocalIP,
                                                         const Environment& environment = {});

    // Probes the candidates in order (never two at once), logging each result; blocks the thread.
    static std::vector<KGConnectionMeasurement> probeAll(const std::vector<KGConnectionCandidate>& candidates,
                                                         const Environment& environment = {});

    // From the main thread: suspends while the probes run on their own thread, then chooses.
    static QCoro::Task<std::optional<KGConnectionMeasurement>>
    selectConnectionPath(KGDiscoveredReceiver receiver, KGConnectionPathPreference preference,
                         std::optional<std::string> requestedLocalIP, Environment environment = {});
};

} // namespace lumivane
