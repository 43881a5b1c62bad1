#include "link/QELSecureLink.h"

#include "link/KGMonitorProtocol.h"
#include "link/QELPairingStore.h"
#include "platform/Utf8.h"
#include "support/QELLog.h"

#include <cstdio>
#include <cstring>
#include <functional>

namespace lumivane {

namespace {
constexpr size_t kHandshakeOutput = 8192;
constexpr size_t kSealGrowth = QEL_SEC_RECORD_OVERHEAD - 5; // the record replaces the 5-byte header
static_assert(kSealGrowth == KGMonitorProtocol::kSealRoom);
constexpr int64_t kLoggedWithheld = 5;

// Completions that report a packet as not sent; run once the link's lock is released.
class PendingFailures {
public:
    void add(NetSendCompletion completion, int code) {
        if (completion.isContentProcessed()) failures_.push_back({std::move(completion), code});
    }
    void run() {
        for (auto& failure : failures_)
            failure.completion.callback()(NetError::posix(failure.code));
        failures_.clear();
    }

private:
    struct Failure {
        NetSendCompletion completion;
        int code;
    };
    std::vector<Failure> failures_;
};

std::string hexWithoutPadding(uint8_t byte) {
    char text[3];
    std::snprintf(text, sizeof text, "%x", byte);
    return text;
}
} // namespace

QELSecureLink::QELSecureLink(std::shared_ptr<QELPacketTransport> transport, bool plaintext,
                             std::shared_ptr<QELPairingStore> store, Clock& clock)
    : transport_(std::move(transport)), store_(std::move(store)), clock_(clock),
      currentMode_(plaintext ? Mode::plaintext : Mode::negotiating) {
    if (plaintext || !store_) return;
    if (store_->loadIdentity()) sec_ = qel_sec_new(0, store_->identity(), store_->store(), nullptr, nullptr);
}

QELSecureLink::~QELSecureLink() {
    qel_sec_free(sec_);
}

QELSecureLink::Step QELSecureLink::readStep(int32_t events) const {
    Step step;
    step.events = events;
    step.peerError = static_cast<int32_t>(qel_sec_peer_error(sec_));
    step.localError = static_cast<int32_t>(qel_sec_local_error(sec_));
    step.lockSeconds = static_cast<int64_t>(qel_sec_lock_seconds(sec_));
    step.codeSeconds = static_cast<int64_t>(qel_sec_code_seconds(sec_));
    // The name comes from the receiver: it reaches status texts, logs and JSON only as valid text.
    if (const char* name = qel_sec_peer_name(sec_)) step.peerName = validUtf8(name);
    if (const uint8_t* id = qel_sec_peer_id(sec_)) {
        std::array<uint8_t, QEL_SEC_ID_LEN> copy{};
        std::memcpy(copy.data(), id, copy.size());
        step.peerID = copy;
    }
    return step;
}

template <typename Call> QELSecureLink::Step QELSecureLink::run(Call&& call) {
    std::lock_guard guard(lock_);
    if (currentMode_ != Mode::negotiating) {
        Step refusedStep;
        refusedStep.localError = QEL_SEC_ERR_PROTOCOL;
        refusedStep.notNegotiating = true;
        return refusedStep;
    }
    if (!sec_) {
        Step keychainStep;
        keychainStep.localError = QEL_SEC_ERR_KEYSTORE;
        return keychainStep;
    }
    std::vector<uint8_t> output(kHandshakeOutput);
    qel_sec_out out{output.data(), 0, output.size()};
    const int64_t result = call(sec_, &out);
    const int32_t events = result < 0 ? QEL_SEC_EV_CLOSED : static_cast<int32_t>(result);
    output.resize(std::min(out.len, kHandshakeOutput));

    Step step = readStep(events);
    if (events & QEL_SEC_EV_CLOSED) {
        currentMode_ = Mode::closed;
    } else if (qel_sec_is_secure(sec_)) {
        currentMode_ = Mode::secure;
    }
    // Handshake packets bypass send(): they must leave while negotiating and are never sealed.
    // The failure packet of a step that closes the session is the connection's last: it ends the
    // connection once it is out, so that cancelling right after cannot drop it.
    if (!output.empty()) {
        if (events & QEL_SEC_EV_CLOSED)
            transport_->endAfter(std::move(output));
        else
            transport_->send(std::move(output), NetContentContext::defaultMessage, true,
                             NetSendCompletion::contentProcessed([](const std::optional<NetError>&) {}));
    }
    return step;
}

QELSecureLink::Step QELSecureLink::start(std::optional<std::span<const uint8_t>> expectedID,
                                         const std::optional<std::string>& code) {
    const uint8_t* expected =
        expectedID && expectedID->size() >= QEL_SEC_ID_LEN ? expectedID->data() : nullptr;
    const char* codeText = code ? code->c_str() : nullptr;
    const uint64_t now = nowMillis();
    return run([&](qel_sec* sec, qel_sec_out* out) -> int64_t {
        return qel_sec_start(sec, expected, codeText, out, now);
    });
}

QELSecureLink::Step QELSecureLink::handle(uint8_t type, std::span<const uint8_t> payload) {
    const uint64_t now = nowMillis();
    return run([&](qel_sec* sec, qel_sec_out* out) -> int64_t {
        return static_cast<int32_t>(qel_sec_handle(sec, type, payload.data(), payload.size(), out, now));
    });
}

QELSecureLink::Step QELSecureLink::submit(const std::optional<std::string>& code) {
    const char* codeText = code ? code->c_str() : nullptr;
    return run(
        [&](qel_sec* sec, qel_sec_out* out) -> int64_t { return qel_sec_submit_code(sec, codeText, out); });
}

std::optional<QELSecureLink::OpenedRecord> QELSecureLink::open(std::span<const uint8_t> record) {
    std::vector<uint8_t> body(record.begin(), record.end());
    auto opened = openInPlace(body);
    if (!opened) return std::nullopt;
    return OpenedRecord{opened->type, std::vector<uint8_t>(opened->payload.begin(), opened->payload.end())};
}

std::optional<QELSecureLink::OpenedView> QELSecureLink::openInPlace(std::span<uint8_t> record) {
    std::lock_guard guard(lock_);
    if (!sec_ || currentMode_ != Mode::secure) return std::nullopt;
    // The C code decrypts in place.
    uint8_t type = 0;
    uint8_t* payload = nullptr;
    size_t payloadLength = 0;
    if (qel_sec_open(sec_, record.data(), record.size(), &type, &payload, &payloadLength) != 0 || !payload) {
        currentMode_ = Mode::closed;
        return std::nullopt;
    }
    return OpenedView{type, std::span<const uint8_t>(payload, payloadLength)};
}

std::optional<std::vector<uint8_t>> QELSecureLink::outgoingLocked(std::vector<uint8_t> content, int& failure,
                                                                  std::optional<std::string>& logLine) {
    if (content.size() < 5) {
        failure = kErrorTooShort;
        return std::nullopt;
    }
    const uint8_t type = content[4];
    switch (currentMode_) {
    case Mode::negotiating:
    case Mode::closed:
        failure = kErrorNotSecured;
        return std::nullopt;
    case Mode::secure: {
        if (!sec_) {
            failure = kErrorNotSecured;
            return std::nullopt;
        }
        // Sealed where it lies: the record is the packet shifted by one byte plus the tag.
        const size_t payloadSize = content.size() - 5;
        content.resize(content.size() + kSealGrowth);
        size_t sealedLength = 0;
        if (qel_sec_seal(sec_, type, content.data() + 5, payloadSize, content.data(), content.size(),
                         &sealedLength) != 0) {
            logLine = "pairing: could not seal a packet; closing";
            transport_->cancel();
            failure = kErrorSealFailed;
            return std::nullopt;
        }
        content.resize(sealedLength);
        return content;
    }
    case Mode::plaintext:
        if (qel_sec_plaintext_allowed(type, 1)) return content;
        if (++withheld_ <= kLoggedWithheld)
            logLine = "unencrypted session: not sending packet 0x" + hexWithoutPadding(type);
        failure = kErrorWithheld;
        return std::nullopt;
    }
    failure = kErrorNotSecured;
    return std::nullopt;
}

void QELSecureLink::send(std::vector<uint8_t> content, NetContentContext context, bool isComplete,
                         NetSendCompletion completion) {
    PendingFailures failures;
    std::optional<std::string> logLine;
    {
        std::lock_guard guard(lock_);
        int failure = 0;
        if (auto bytes = outgoingLocked(std::move(content), failure, logLine))
            transport_->send(std::move(*bytes), context, isComplete, std::move(completion));
        else
            failures.add(std::move(completion), failure);
    }
    if (logLine) KGLog::connection().log(*logLine);
    failures.run();
}

void QELSecureLink::endConnection(std::optional<std::vector<uint8_t>> lastPacket, Nanos bound,
                                  std::function<void()> ended) {
    std::optional<std::string> logLine;
    std::optional<std::vector<uint8_t>> bytes;
    {
        std::lock_guard guard(lock_);
        int failure = 0;
        if (lastPacket) bytes = outgoingLocked(std::move(*lastPacket), failure, logLine);
        // Closed before the lock is released: nothing sealed later can follow the last packet.
        if (sec_) (void)qel_sec_closed(sec_, nowMillis());
        currentMode_ = Mode::closed;
    }
    if (logLine) KGLog::connection().log(*logLine);
    // Outside the lock: `ended` may run here and call the link again.
    transport_->endAfter(std::move(bytes), bound, std::move(ended));
}

void QELSecureLink::close() {
    std::lock_guard guard(lock_);
    if (sec_) (void)qel_sec_closed(sec_, nowMillis());
    currentMode_ = Mode::closed;
}

QELSecureLink::Mode QELSecureLink::mode() const {
    std::lock_guard guard(lock_);
    return currentMode_;
}

bool QELSecureLink::hasSession() const {
    std::lock_guard guard(lock_);
    return sec_ != nullptr;
}

bool QELSecureLink::setResumeOnly() {
    std::lock_guard guard(lock_);
    if (!sec_) return false;
    qel_sec_set_resume_only(sec_);
    return true;
}

int64_t QELSecureLink::withheldCount() const {
    std::lock_guard guard(lock_);
    return withheld_;
}

} // namespace lumivane
