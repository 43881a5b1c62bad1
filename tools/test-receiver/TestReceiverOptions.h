#pragma once
#include "link/KGMonitorRecords.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern "C" {
struct AVFrame;
}

namespace lumivane::testreceiver {

// What the receiver does besides answering properly; each is one command-line option, used by
// the sender's tests to provoke one reaction.
struct TestReceiverScript {
    // Answer as a receiver that cannot encrypt: a plain display profile as soon as a sender
    // connects, before any handshake, and no secure session at all.
    bool legacy = false;
    // Read and count, but never answer the handshake.
    bool silent = false;
    // One bit of the second key-exchange message flipped on its way out, as a path that corrupts
    // it would: the sender's handshake fails after the receiver thinks it secure.
    bool flipKeyExchange = false;
    // Sent once the profile has gone out and actionDelay has passed, in this order.
    std::optional<std::string> clipboardText;
    std::optional<KGMonitorDisplayTweaks> displayTweaks;
    std::vector<KGMonitorInputEvent> inputEvents;
    std::optional<std::string> teardownReason;
    // A plain heartbeat, in the clear even on an encrypted connection, after the teardown.
    bool unsealedPacket = false;
    // A frame header with an impossible length, sent after the other actions.
    bool corruptLength = false;
    uint32_t corruptLengthValue = 0x7FFFFFFF;
    std::chrono::milliseconds actionDelay{0};
    // Drop the connection after this many video frames (0x21 or 0x22) have arrived.
    std::optional<uint64_t> closeAfterFrames;

    bool hasActions() const {
        return clipboardText || displayTweaks || !inputEvents.empty() || teardownReason || unsealedPacket ||
               corruptLength;
    }
};

struct TestReceiverOptions {
    std::string bindAddress = "127.0.0.1";
    uint16_t port = 0; // 0: an ephemeral port, reported by start()
    std::string deviceName = "Lumivane Test Receiver";
    // Keychain service of the receiver's identity and paired senders; distinct from the sender's
    // so both ends can share one backend in a test process.
    std::string keystoreService = "com.vellacor.lumivane.test-receiver";
    bool allowPairing = true;
    // Test only: every pairing code offered is this one instead of a random one.
    std::optional<std::string> fixedCode;
    KGMonitorDisplayProfile profile = defaultProfile();
    TestReceiverScript script;
    bool decodeVideo = true;
    // Decoded frames are written here as PNG when set: the first, then every pngEvery-th.
    std::optional<std::filesystem::path> pngDir;
    uint64_t pngEvery = 0;
    // Every decoded picture, on the receiver's thread (benchmarks read the time code in it).
    std::function<void(const AVFrame& picture)> onPicture;
    // The same, with when the last byte of the frame it was decoded from arrived.
    std::function<void(const AVFrame& picture, std::chrono::steady_clock::time_point arrived)> onTimedPicture;
    // Advertise over DNS-SD once listening, with these TXT entries added to or replacing the
    // receiver's own (name, receiverID, panel size, version, HEVC support).
    bool advertise = false;
    std::vector<std::pair<std::string, std::string>> advertisedTXT;
    // A pause between video frames longer than this counts as a gap.
    std::chrono::milliseconds gapThreshold{250};

    static KGMonitorDisplayProfile defaultProfile();
};

} // namespace lumivane::testreceiver
