#pragma once
#include "link/QELPacketTransport.h"
#include "platform/Clock.h"
#include "secure/qel_secure.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumivane {

class QELPairingStore;

// The one object through which a receiver connection is secured. It owns the C secure session
// (initiator role) and is the only code that calls it; one lock serialises every call into it,
// because packets are sent from the main thread, the pipeline, audio and heartbeat queues and
// the pointer thread at once. Every outgoing packet goes through send(), which seals it, lets it
// through in the clear where the plaintext policy allows, or withholds it, by the link's mode.
//
// Sealed records reach the transport in the order they were sealed (the receiver opens them with
// a counter nonce), so the hand-over to the transport happens under the lock. Completions of the
// callers never run under the lock: a completion may call the link again.
class QELSecureLink final {
public:
    enum class Mode { negotiating, secure, plaintext, closed };

    // The outcome of one handshake operation.
    struct Step {
        int32_t events = QEL_SEC_EV_CLOSED;
        int32_t peerError = 0;
        int32_t localError = 0;
        int64_t lockSeconds = 0;
        int64_t codeSeconds = 0;
        std::string peerName;
        std::optional<std::array<uint8_t, QEL_SEC_ID_LEN>> peerID;
        // No call was made because the link was not negotiating (secure, plaintext or closed).
        // Such a Step carries localError QEL_SEC_ERR_PROTOCOL: a handshake packet out of turn is
        // a protocol error, not a keychain failure. A negotiating link without a C session
        // (identity not loadable) answers with localError QEL_SEC_ERR_KEYSTORE instead.
        bool notNegotiating = false;
    };

    struct OpenedRecord {
        uint8_t type = 0;
        std::vector<uint8_t> payload;
    };

    // The errors a send completion receives for a packet that never reached the transport.
    static constexpr int kErrorTooShort = EINVAL;     // fewer than 5 bytes: no type byte
    static constexpr int kErrorNotSecured = ENOTCONN; // negotiating, closed, or no C session
    static constexpr int kErrorWithheld = EPERM;      // not allowed unencrypted
    static constexpr int kErrorSealFailed = EIO;      // sealing failed; the transport is cancelled

    // With plaintext the link is plaintext and has no C session. Otherwise it negotiates, with a
    // C session only when the store's identity loads; the store outlives the session through
    // the shared pointer.
    QELSecureLink(std::shared_ptr<QELPacketTransport> transport, bool plaintext,
                  std::shared_ptr<QELPairingStore> store, Clock& clock = Clock::system());
    ~QELSecureLink();
    QELSecureLink(const QELSecureLink&) = delete;
    QELSecureLink& operator=(const QELSecureLink&) = delete;

    // Handshake operations: one C call each; produced packets go straight to the transport.
    // An expected id shorter than 16 bytes is not passed; longer ones are cut to 16.
    Step start(std::optional<std::span<const uint8_t>> expectedID, const std::optional<std::string>& code);
    // For received handshake packets (0x50 to 0x58 and 0x5E).
    Step handle(uint8_t type, std::span<const uint8_t> payload);
    // No code cancels the pairing.
    Step submit(const std::optional<std::string>& code);

    // Opens the payload of a received sealed record (everything after its type byte). A record
    // that does not open closes the link.
    std::optional<OpenedRecord> open(std::span<const uint8_t> record);
    // Opens a record where it lies: `payload` views the decrypted bytes inside `record`.
    struct OpenedView {
        uint8_t type = 0;
        std::span<const uint8_t> payload;
    };
    std::optional<OpenedView> openInPlace(std::span<uint8_t> record);

    // content is one whole framed packet.
    void send(std::vector<uint8_t> content, NetContentContext context, bool isComplete,
              NetSendCompletion completion);

    void close();

    // Ends the link and its connection after one last packet (a teardown): the packet leaves as
    // send() would send it (sealed on a secure link) but as the final message, the link closes,
    // and the connection is cancelled once the packet is out or after `bound`
    // (QELPacketTransport::endAfter). A packet the link would not send ends the connection at
    // once, unless the failure packet of the handshake's last step is still on its way: that
    // packet went out the same way and stays the last one. Every owner ends its connection
    // through here, never by cancelling it directly, so that no last packet is dropped.
    void endConnection(std::optional<std::vector<uint8_t>> lastPacket = std::nullopt,
                       Nanos bound = QELPacketTransport::kEndingBound, std::function<void()> ended = {});

    Mode mode() const;
    bool hasSession() const;
    // Puts the C session into resume-only mode (no pairing); false without a C session.
    bool setResumeOnly();
    // Packets withheld in plaintext mode so far.
    int64_t withheldCount() const;

    const std::shared_ptr<QELPacketTransport>& transport() const { return transport_; }

private:
    template <typename Call> Step run(Call&& call);
    // What leaves for `content` in the current mode, or none with `failure` set to the error its
    // completion gets; lock_ held.
    std::optional<std::vector<uint8_t>> outgoingLocked(std::vector<uint8_t> content, int& failure,
                                                       std::optional<std::string>& logLine);
    Step readStep(int32_t events) const;
    uint64_t nowMillis() const { return clock_.uptimeMillis(); }

    std::shared_ptr<QELPacketTransport> transport_;
    std::shared_ptr<QELPairingStore> store_;
    Clock& clock_;
    mutable std::mutex lock_;
    qel_sec* sec_ = nullptr;
    Mode currentMode_;
    int64_t withheld_ = 0;
};

} // namespace lumivane
