#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace lumivane::testreceiver {

// Everything the receiver saw, over its whole life (counts add up across connections; the
// frame rate, bit rate and gaps describe the latest connection's stream).
struct TestReceiverSummary {
    // Security of the latest connection: "none" (no connection yet), "negotiating", "pairing",
    // "encrypted", "legacy" (plain by script), "silent" (never answered by script), "failed".
    std::string security = "none";
    uint64_t connections = 0;
    uint64_t connectionsOpen = 0;
    uint64_t secured = 0;
    uint64_t pairings = 0;
    uint64_t resumes = 0;
    uint64_t wrongCodes = 0;
    uint64_t codesOffered = 0;
    uint32_t lastSecureFailure = 0; // failure code this side sent or received, 0 for none
    std::optional<std::string> peerName;

    std::optional<std::string> senderName; // from the hello
    std::optional<std::string> codec;      // named in the hello
    uint64_t hellos = 0;
    uint64_t profilesSent = 0;

    uint64_t acknowledgements = 0;
    uint64_t parameterSets = 0;
    uint64_t frames = 0;    // 0x21
    uint64_t rawFrames = 0; // 0x22
    uint64_t keyFrames = 0;
    uint64_t videoBytes = 0;
    uint64_t decodedFrames = 0;
    uint64_t decodeErrors = 0;
    int decodedWidth = 0;
    int decodedHeight = 0;
    std::string decodedFormat; // "H.264", "HEVC" or "NV12"
    uint64_t pngsWritten = 0;
    double fps = 0;
    // The median of the frames each whole second since the first brought, over the seconds that
    // brought any: the stream's rate while the picture moved, which a still screen before or after
    // (few frames) and a late burst (one second) hardly move.
    double steadyFps = 0;
    double bitRate = 0; // bits per second
    uint64_t gaps = 0;
    double maxGapMs = 0;

    uint64_t heartbeats = 0;
    std::optional<uint64_t> firstHeartbeat;
    std::optional<uint64_t> lastHeartbeat;
    uint64_t heartbeatOutOfOrder = 0; // a sequence that is not the previous one plus one

    uint64_t soundPackets = 0;
    uint64_t soundBytes = 0;
    uint64_t pointerPackets = 0; // 0x32
    uint64_t pointerImages = 0;  // 0x39
    uint64_t fillerPackets = 0;
    uint64_t fillerBytes = 0;
    uint64_t controlPackets = 0; // brightness, volume, input mode, language, clipboard, tweaks, input
    uint64_t unsealedRejected = 0;
    std::optional<std::string> teardownReceived;
    uint64_t teardowns = 0;
    // The hello and control records in arrival order, each as its name, a space and its JSON
    // (cut at kMaxControlText bytes); the first kMaxControls of them.
    std::vector<std::string> controls;

    uint64_t violationCount = 0;
    std::vector<std::string> violations; // the first kMaxViolations, in order
    std::string lastError;

    static constexpr size_t kMaxViolations = 32;
    static constexpr size_t kMaxControls = 256;
    static constexpr size_t kMaxControlText = 200;

    void addControl(const char* name, std::span<const uint8_t> payload);
    // The recorded JSON texts of one kind of record, in order.
    std::vector<std::string> controlsNamed(const std::string& name) const;

    void addViolation(std::string text);
    double soundSeconds() const { return double(soundBytes) / (48000.0 * 4.0); }
    nlohmann::json toJson() const;
    // One line of compact JSON, for the program's standard output.
    // Names and reasons come from the sender: invalid UTF-8 is shown as U+FFFD rather than thrown.
    std::string toJsonLine() const;
};

} // namespace lumivane::testreceiver
