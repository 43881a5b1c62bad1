#pragma once
#include "service/KGConnectionDiagnostics.h"
#include "service/KGDiscoveredReceiver.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace lumivane {

// One way to reach a receiver: a local interface and address paired with a receiver address.
struct KGConnectionCandidate {
    KGConnectionPathKind kind = KGConnectionPathKind::thunderbolt;
    std::string localInterfaceName;
    std::string localIP;
    std::string receiverIP;
    bool operator==(const KGConnectionCandidate&) const = default;
};

struct KGConnectionMeasurement {
    KGConnectionCandidate candidate;
    double throughputGbps = 0;
    double connectLatencyMilliseconds = 0;
    bool operator==(const KGConnectionMeasurement&) const = default;
};

enum class KGConnectionPathPreference { automatic, wired, thunderbolt, usb, ethernet, wifi };

template <> struct EnumCases<KGConnectionPathPreference> {
    static constexpr std::array<std::pair<KGConnectionPathPreference, std::string_view>, 6> kCases{{
        {KGConnectionPathPreference::automatic, "automatic"},
        {KGConnectionPathPreference::wired, "wired"},
        {KGConnectionPathPreference::thunderbolt, "thunderbolt"},
        {KGConnectionPathPreference::usb, "usb"},
        {KGConnectionPathPreference::ethernet, "ethernet"},
        {KGConnectionPathPreference::wifi, "wifi"},
    }};
};

namespace KGConnectionPathPreferences {
// The path word of a "connect" action in any of its spellings; none for an absent or unknown word.
std::optional<KGConnectionPathPreference> parse(const std::optional<std::string>& word);
bool allows(KGConnectionPathPreference preference, KGConnectionPathKind kind);
} // namespace KGConnectionPathPreferences

// Why a probe failed; description() is the text the automation logs.
struct KGConnectionProbeError {
    enum class Kind { invalidAddress, interfaceUnavailable, socketFailure, timeout };
    Kind kind = Kind::timeout;
    std::string detail; // the address, the interface name or the socket message

    std::string description() const;
    bool operator==(const KGConnectionProbeError&) const = default;
};

using KGConnectionProbeResult = std::variant<KGConnectionMeasurement, KGConnectionProbeError>;

namespace KGConnectionDiagnostics {

inline constexpr uint16_t kProbePort = 54321;
inline constexpr int64_t kProbePayloadBytes = 16 * 1024 * 1024;
inline constexpr double kProbeTimeoutSeconds = 3.0;
inline constexpr int64_t kProbeChunkBytes = 262144;

// Every pairing of a local interface with a receiver address that can carry a session, best kind
// first, then by interface name and receiver address.
std::vector<KGConnectionCandidate> connectionCandidates(const KGDiscoveredReceiver& receiver,
                                                        const std::vector<LocalInterface>& interfaces,
                                                        const HardwareKinds& hardwareKinds);

// Among the measurements the preference allows: within 10 % of the fastest, a noticeably quicker
// connect wins, then throughput within a kind, then the better kind.
std::optional<KGConnectionMeasurement>
selectBestMeasurement(const std::vector<KGConnectionMeasurement>& measurements,
                      KGConnectionPathPreference preference);

// Connects over the candidate's interface and address and sends `payloadBytes` of probe filler
// (0x40 packets, nothing read back); the connect and the sending each have `timeoutSeconds`.
// Blocks the calling thread: never call it on the main thread.
KGConnectionProbeResult probe(const KGConnectionCandidate& candidate, uint16_t port = kProbePort,
                              int64_t payloadBytes = kProbePayloadBytes,
                              double timeoutSeconds = kProbeTimeoutSeconds);

} // namespace KGConnectionDiagnostics

} // namespace lumivane
