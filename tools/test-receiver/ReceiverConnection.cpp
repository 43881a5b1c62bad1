#include "ReceiverConnection.h"

#include "link/KGMonitorProtocol.h"
#include "link/KGMonitorRecords.h"
#include "platform/UnifiedLog.h"

namespace lumivane::testreceiver {
namespace {

bool isHandshakeType(uint8_t type) {
    return (type >= 0x50 && type <= 0x58) || type == 0x5E;
}

} // namespace

ReceiverConnection::ReceiverConnection(const TestReceiverOptions& options, ReceiverIdentity& identity,
                                       TestReceiverSummary& summary, Hooks hooks)
    : options_(options), identity_(identity), summary_(summary), hooks_(std::move(hooks)),
      recorder_(options, summary, hooks_.log) {}

ReceiverConnection::~ReceiverConnection() = default;

uint64_t ReceiverConnection::uptimeMs(Clock::time_point t) {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

void ReceiverConnection::log(const std::string& line) const {
    if (hooks_.log) hooks_.log(line);
}

void ReceiverConnection::opened(Clock::time_point now) {
    const auto& script = options_.script;
    if (script.silent) {
        summary_.security = "silent";
        return;
    }
    if (script.legacy) {
        summary_.security = "legacy";
        sendProfile(now);
        return;
    }
    summary_.security = "negotiating";
    responder_ = std::make_unique<ResponderSession>(identity_, options_.allowPairing);
    if (!responder_->valid()) fail("the secure session could not be created", Closing::now);
}

void ReceiverConnection::received(size_t count, Clock::time_point now) {
    if (closing_ != Closing::no) return;
    inbound_.commit(count);
    while (closing_ == Closing::no) {
        auto drained = KGMonitorProtocol::drainPacket(inbound_);
        if (drained.error) {
            summary_.addViolation(drained.error->description());
            fail(drained.error->description(), Closing::now);
            return;
        }
        if (!drained.packet) return;
        const auto type = drained.packet->type;
        const auto payload = drained.packet->payload;
        if (options_.script.silent) continue;
        const uint8_t byte = wireByte(type);
        if (isHandshakeType(byte)) {
            // A receiver without encryption does not know these packets.
            if (!options_.script.legacy) onHandshake(byte, payload, now);
        } else if (type == KGMonitorPacketType::sealedRecord) {
            // Opened where it lies rather than copied out first: the buffer's storage is this
            // connection's alone, and the record's bytes are read nowhere else.
            onSealed(std::span(const_cast<uint8_t*>(payload.data()), payload.size()), now);
        } else {
            onPlain(type, payload, now);
        }
    }
}

void ReceiverConnection::onHandshake(uint8_t type, std::span<const uint8_t> payload, Clock::time_point now) {
    if (!responder_) return;
    const size_t answerAt = outbound_.size();
    const uint32_t events = responder_->handle(type, payload, uptimeMs(now), outbound_);
    if (options_.script.flipKeyExchange) flipKeyExchangeBit(answerAt);
    onEvents(events);
}

// Flips the lowest bit of the last byte (inside the tag) of a second key-exchange message among
// the packets appended from `from`.
void ReceiverConnection::flipKeyExchangeBit(size_t from) {
    while (from + 5 <= outbound_.size()) {
        const uint32_t length = uint32_t(outbound_[from]) << 24 | uint32_t(outbound_[from + 1]) << 16 |
                                uint32_t(outbound_[from + 2]) << 8 | uint32_t(outbound_[from + 3]);
        const size_t end = from + 4 + length;
        if (length < 2 || end > outbound_.size()) return;
        if (outbound_[from + 4] == QEL_SEC_PKT_KK2) {
            outbound_[end - 1] ^= 0x01;
            log("script: flipped a bit of the second key-exchange message");
        }
        from = end;
    }
}

void ReceiverConnection::onEvents(uint32_t events) {
    if (events & QEL_SEC_EV_WRONG_CODE) {
        ++summary_.wrongCodes;
        log("pairing: wrong code");
    }
    if (events & QEL_SEC_EV_LOCKED) log("pairing: locked after repeated wrong codes");
    if (events & QEL_SEC_EV_CODE_GONE) {
        if (hooks_.hideCode) hooks_.hideCode();
    }
    if (events & QEL_SEC_EV_SHOW_CODE) {
        ++summary_.codesOffered;
        summary_.security = "pairing";
        log("pairing: code offered for " + std::to_string(responder_->codeSeconds()) + " s");
        if (hooks_.showCode) hooks_.showCode(responder_->code(), responder_->codeSeconds());
    }
    if (events & QEL_SEC_EV_PAIRED) {
        pairedHere_ = true;
        ++summary_.pairings;
        log("pairing: paired with \"" + logSafeField(responder_->peerName()) + "\"");
    }
    if (events & QEL_SEC_EV_SECURE) {
        ++summary_.secured;
        if (!pairedHere_) ++summary_.resumes;
        summary_.security = "encrypted";
        summary_.peerName = responder_->peerName();
        log(pairedHere_ ? "secure session ready (new pairing)" : "secure session ready (resumed)");
    }
    if (events & QEL_SEC_EV_CLOSED) {
        const uint32_t code = responder_->localError() ? responder_->localError() : responder_->peerError();
        summary_.lastSecureFailure = code;
        summary_.security = "failed";
        fail("secure session ended with failure " + std::to_string(code), Closing::afterFlush);
    }
}

void ReceiverConnection::onSealed(std::span<uint8_t> body, Clock::time_point now) {
    if (!responder_ || !responder_->secure()) {
        summary_.addViolation("sealed record outside a secure session");
        fail("sealed record outside a secure session", Closing::now);
        return;
    }
    auto opened = responder_->open(body);
    if (!opened) {
        summary_.addViolation("a record failed authentication");
        summary_.security = "failed";
        fail("a record failed authentication", Closing::now);
        return;
    }
    auto [inner, payload] = *opened;
    auto type = packetTypeFromByte(inner);
    // Handshake packets and nested records are never accepted inside a record.
    if (!type || (inner & 0xF0) == 0x50) {
        summary_.addViolation("record holding packet type " + std::to_string(inner));
        return;
    }
    deliver(*type, payload, now);
}

void ReceiverConnection::onPlain(KGMonitorPacketType type, std::span<const uint8_t> payload,
                                 Clock::time_point now) {
    // A sender measuring the path sends bare filler on a connection of its own, never sealed.
    if (type == KGMonitorPacketType::connectionProbe) {
        deliver(type, payload, now);
        return;
    }
    if (options_.script.legacy) {
        if (qel_sec_plaintext_allowed(wireByte(type), 1)) {
            deliver(type, payload, now);
        } else {
            ++summary_.unsealedRejected;
            summary_.addViolation(std::string(packetTypeName(type)) + " sent unencrypted");
        }
        return;
    }
    ++summary_.unsealedRejected;
    const bool secure = responder_ && responder_->secure();
    summary_.addViolation(std::string("unsealed ") + std::string(packetTypeName(type)) +
                          (secure ? " in an encrypted session" : " before the handshake finished"));
    if (secure) fail("an unsealed packet in an encrypted session", Closing::now);
}

void ReceiverConnection::deliver(KGMonitorPacketType type, std::span<const uint8_t> payload,
                                 Clock::time_point now) {
    auto outcome = recorder_.handle(type, payload, now);
    if (outcome.hello && !profileSent_) sendProfile(now);
    if (outcome.teardown) closing_ = Closing::afterFlush;
    const auto limit = options_.script.closeAfterFrames;
    if (limit && recorder_.videoFrames() >= *limit && closing_ == Closing::no) {
        log("closing mid-stream after " + std::to_string(recorder_.videoFrames()) + " frames");
        closing_ = Closing::now;
    }
}

void ReceiverConnection::fail(const std::string& error, Closing how) {
    summary_.lastError = error;
    log(error);
    if (closing_ != Closing::now) closing_ = how;
}

void ReceiverConnection::send(KGMonitorPacketType type, std::span<const uint8_t> payload) {
    if (responder_ && responder_->secure()) {
        if (auto record = responder_->seal(wireByte(type), payload)) {
            outbound_.insert(outbound_.end(), record->begin(), record->end());
        } else {
            fail("a record could not be sealed", Closing::now);
        }
        return;
    }
    // Plain only on a connection that never encrypts; otherwise nothing leaves before the handshake.
    if (options_.script.legacy) {
        auto packet = KGMonitorProtocol::makePacket(type, payload);
        outbound_.insert(outbound_.end(), packet.begin(), packet.end());
    }
}

template <typename Record> void ReceiverConnection::sendRecord(const Record& record) {
    if (auto text = record.encode()) {
        send(Record::packetType, std::span(reinterpret_cast<const uint8_t*>(text->data()), text->size()));
    }
}

void ReceiverConnection::sendProfile(Clock::time_point now) {
    profileSent_ = true;
    ++summary_.profilesSent;
    sendRecord(options_.profile);
    log("display profile sent");
    if (options_.script.hasActions()) actionsDueAt_ = now + options_.script.actionDelay;
}

std::optional<ReceiverConnection::Clock::time_point> ReceiverConnection::nextActionAt() const {
    if (actionsDone_ || closing_ != Closing::no) return std::nullopt;
    return actionsDueAt_;
}

void ReceiverConnection::tick(Clock::time_point now) {
    if (actionsDone_ || !actionsDueAt_ || now < *actionsDueAt_ || closing_ != Closing::no) return;
    actionsDone_ = true;
    runActions();
}

void ReceiverConnection::runActions() {
    const auto& script = options_.script;
    if (script.clipboardText) {
        sendRecord(KGMonitorClipboard{*script.clipboardText});
        log("script: clipboard sent");
    }
    if (script.displayTweaks) {
        sendRecord(*script.displayTweaks);
        log("script: display tweaks sent");
    }
    for (const auto& event : script.inputEvents) {
        auto text = KGMonitorProtocol::inputEventText(event);
        send(KGMonitorPacketType::inputEvent,
             std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }
    if (!script.inputEvents.empty())
        log("script: " + std::to_string(script.inputEvents.size()) + " input events sent");
    if (script.teardownReason) {
        sendRecord(KGMonitorTeardown{*script.teardownReason});
        log("script: teardown sent: " + *script.teardownReason);
    }
    if (script.unsealedPacket) {
        auto packet =
            KGMonitorProtocol::makePacket(KGMonitorPacketType::heartbeat, std::string_view("{\"seq\":1}"));
        outbound_.insert(outbound_.end(), packet.begin(), packet.end());
        log("script: unsealed packet sent");
    }
    if (script.corruptLength) {
        // A frame header no reader accepts: a length of 0, or one far above the limit.
        const uint32_t length = script.corruptLengthValue;
        const uint8_t corrupt[] = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8),
                                   uint8_t(length), 0x31};
        outbound_.insert(outbound_.end(), std::begin(corrupt), std::end(corrupt));
        log("script: corrupt length sent");
    }
}

void ReceiverConnection::closed(Clock::time_point now) {
    if (responder_) {
        uint32_t events = responder_->closed(uptimeMs(now));
        if (events & QEL_SEC_EV_WRONG_CODE) ++summary_.wrongCodes;
        if (events & QEL_SEC_EV_CODE_GONE && hooks_.hideCode) hooks_.hideCode();
        if (events & QEL_SEC_EV_SHOW_CODE && hooks_.showCode) hooks_.showCode(responder_->code(), 60);
    }
}

} // namespace lumivane::testreceiver
