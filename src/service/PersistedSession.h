#pragma once
#include "platform/UserDefaults.h"
#include "session/KGInputBinding.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumivane {

// The stored form of one session, one element of the JSON array kept under
// "qv.kgdisplaysender.sessions.v1". Enumerations travel as their case names and are checked only
// when a record is applied to a session; here only the JSON shape is checked, strictly: a missing
// required key or a value of the wrong JSON type fails the record, and with it the whole list. A
// text longer than kMaxTextBytes costs that field alone: it is written as "" and read as "" (an
// optional one as absent), so the restored session's address or identity is empty and its other
// choices keep a new session's defaults.
struct PersistedSession {
    static constexpr const char* kDefaultsKey = "qv.kgdisplaysender.sessions.v1";
    // A stored list holds at most as many sessions as the receiver list holds receivers (a longer
    // list is unreadable as a whole), and each text (addresses and receiver identities come from
    // links and the network) at most the bound the session itself takes.
    static constexpr size_t kMaxRecords = 256;
    static constexpr size_t kMaxTextBytes = kMaxStoredOutsideText;

    std::string transportKind;
    std::string localInterfaceIP;
    std::string receiverIP;
    std::string selectedReceiverID;
    std::string capturePreset;
    std::string captureSource;
    bool audioEnabled = true;
    double brightness = 1.0;
    std::string inputGestureMode;
    // Optional on reading (older records lack them); always written.
    std::optional<double> volume;
    std::optional<std::string> inputControlRole;
    std::optional<std::vector<KGInputBinding>> inputBindings;
    std::optional<bool> matchRenderToStream;
    std::optional<std::string> codecPreference;

    bool operator==(const PersistedSession&) const = default;

    // Absent, with the reason in `error`, when the record breaks the rules above. An optional key
    // that is null counts as absent.
    static std::optional<PersistedSession> decode(const nlohmann::json& object, std::string* error = nullptr);
    nlohmann::json encoded() const;

    // The whole stored list: absent when the bytes are not JSON (or nest deeper than
    // kMaxJsonDepth), not an array, longer than kMaxRecords, or any element fails.
    static std::optional<std::vector<PersistedSession>> decodeList(std::span<const uint8_t> bytes,
                                                                   std::string* error = nullptr);
    // The same records always give the same bytes (keys in a fixed order, no spacing).
    static std::vector<uint8_t> encodeList(const std::vector<PersistedSession>& records);
};

// Brightness and volume are levels from 0 to 1 everywhere. A level read from a record or about to
// be written is brought into that range; a value that is not a number takes the level's default
// (full brightness, half volume).
double clampedBrightness(double level);
double clampedVolume(double level);

} // namespace lumivane
