#include "link/QELSecureOneShot.h"

#include "link/KGMonitorProtocol.h"
#include "link/QELSecureLink.h"

#include <chrono>

namespace lumivane {

namespace {
constexpr size_t kReceiveMaximum = 65536;
constexpr double kTimeoutSingle = 3.0;
constexpr double kTimeoutOfMany = 1.0;

bool isHandshakePacket(KGMonitorPacketType type) {
    const uint8_t byte = wireByte(type);
    return (byte >= 0x50 && byte <= 0x58) || byte == 0x5E;
}
} // namespace

bool QELSecureOneShot::send(std::vector<uint8_t> packet, std::vector<std::string> hosts,
                            std::vector<uint8_t> expectedID, std::shared_ptr<QELPairingStore> store,
                            Options options) {
    if (hosts.empty()) return false;
    const std::string host = hosts.front();
    const double timeout = hosts.size() == 1 ? kTimeoutSingle : kTimeoutOfMany;
    Clock& clock = options.clock ? *options.clock : Clock::system();
    auto completion = [packet, hosts, expectedID, store, options, host](bool sent) {
        if (options.attemptFinished) options.attemptFinished(host, sent);
        if (sent) return;
        (void)send(packet, std::vector<std::string>(hosts.begin() + 1, hosts.end()), expectedID, store,
                   options);
    };
    auto attempt =
        std::make_shared<QELSecureOneShot>(Private{}, host, std::move(packet), std::move(expectedID),
                                           std::move(store), timeout, clock, std::move(completion));
    attempt->run();
    return true;
}

QELSecureOneShot::QELSecureOneShot(Private, const std::string& host, std::vector<uint8_t> packet,
                                   std::vector<uint8_t> expectedID, std::shared_ptr<QELPairingStore> store,
                                   double timeout, Clock& clock, Completion completion)
    : connection_(NetConnection::make(NetEndpoint{host, kPort}, NetParameters{})),
      link_(std::make_shared<QELSecureLink>(QELPacketTransport::over(connection_), false, std::move(store),
                                            clock)),
      packet_(std::move(packet)), expectedID_(std::move(expectedID)),
      queue_(std::make_shared<SerialQueue>("qel.secure.oneshot", clock)), completion_(std::move(completion)),
      timeout_(timeout) {}

QELSecureOneShot::~QELSecureOneShot() {
    connection_->cancel();
}

void QELSecureOneShot::run() {
    // Without this Mac's identity there is nothing to resume with: nothing is dialled.
    if (!link_->setResumeOnly()) return;
    auto self = shared_from_this();
    connection_->setStateUpdateHandler(
        [self](const NetConnection::State& state) { self->stateChanged(state); });
    // The time allowed runs from before the dial, so it is counted even when the receiver answers
    // at once.
    queue_->asyncAfter(std::chrono::duration_cast<Nanos>(std::chrono::duration<double>(timeout_)),
                       [self] { self->finish(false); });
    connection_->start(queue_);
}

void QELSecureOneShot::stateChanged(const NetConnection::State& state) {
    using Kind = NetConnection::State::Kind;
    switch (state.kind) {
    case Kind::ready: {
        if (finished_) return;
        const auto step = link_->start(std::span<const uint8_t>(expectedID_), std::nullopt);
        if (step.events & QEL_SEC_EV_CLOSED) return finish(false);
        receive();
        break;
    }
    case Kind::failed:
    case Kind::cancelled:
        finish(false);
        break;
    default:
        break; // the time-out covers a dial that hangs
    }
}

void QELSecureOneShot::receive() {
    auto self = shared_from_this();
    connection_->receive(1, kReceiveMaximum,
                         [self](std::optional<std::vector<uint8_t>> data, NetContentContext, bool isComplete,
                                std::optional<NetError> error) {
                             self->received(std::move(data), isComplete, error.has_value());
                         });
}

void QELSecureOneShot::received(std::optional<std::vector<uint8_t>> data, bool isComplete, bool failed) {
    if (finished_) return;
    if (data) buffer_.append(*data);
    for (;;) {
        auto drained = KGMonitorProtocol::drainPacket(buffer_);
        if (drained.error) return finish(false);
        if (!drained.packet) break;
        const KGMonitorPacket packet = *drained.packet;
        if (!isHandshakePacket(packet.type)) return finish(false);
        const auto payload = packet.ownedPayload();
        const auto step = link_->handle(wireByte(packet.type), payload);
        if (step.events & QEL_SEC_EV_SECURE) return secured();
        if (step.events & (QEL_SEC_EV_CLOSED | QEL_SEC_EV_NEED_CODE)) return finish(false);
    }
    if (isComplete || failed) return finish(false);
    receive();
}

void QELSecureOneShot::secured() {
    std::weak_ptr<QELSecureOneShot> weak = weak_from_this();
    link_->send(packet_, NetContentContext::defaultMessage, true,
                NetSendCompletion::contentProcessed([weak](const std::optional<NetError>& error) {
                    if (auto self = weak.lock()) self->finish(!error);
                }));
}

void QELSecureOneShot::finish(bool sent) {
    if (finished_) return;
    finished_ = true;
    // A failure packet the handshake just produced still leaves before the connection goes.
    link_->endConnection();
    if (completion_) {
        auto completion = std::move(completion_);
        completion_ = nullptr;
        completion(sent);
    }
}

} // namespace lumivane
