#include "ReceiverLink.h"

#include "link/KGMonitorProtocol.h"
#include "link/QELPairingStore.h"
#include "platform/UserDefaultsStores.h"

namespace lumivane::testkit {

namespace {

bool isHandshake(KGMonitorPacketType type) {
    const uint8_t byte = wireByte(type);
    return (byte >= 0x50 && byte <= 0x58) || byte == 0x5E;
}

} // namespace

std::shared_ptr<ReceiverLink> ReceiverLink::open(uint16_t port, const std::string& code, std::string& error,
                                                 std::chrono::seconds timeout) {
    auto store =
        std::make_shared<QELPairingStore>(QELPairingStore::kService, std::make_shared<MemoryUserDefaults>(),
                                          [] { return std::string("Bench Mac"); });
    std::shared_ptr<ReceiverLink> self(new ReceiverLink);
    self->code_ = code;
    self->queue_ = std::make_shared<SerialQueue>("qv.kgmonitor.sender.connection");
    self->connection_ = NetConnection::make(
        NetEndpoint{"127.0.0.1", port},
        NetParameters{.noDelay = true, .serviceClass = NetServiceClass::interactiveVideo});
    self->link_ = std::make_shared<QELSecureLink>(QELPacketTransport::over(self->connection_), false, store);
    std::weak_ptr<ReceiverLink> weak = self;
    self->connection_->setStateUpdateHandler([weak](const NetConnection::State& state) {
        auto strong = weak.lock();
        if (!strong) return;
        if (state.kind == NetConnection::State::Kind::ready) {
            strong->act(strong->link_->start(std::nullopt, std::nullopt));
            strong->receiveNext();
        } else if (state.kind == NetConnection::State::Kind::failed) {
            strong->fail("connection failed");
        }
    });
    self->connection_->start(self->queue_);
    std::unique_lock lock(self->mutex_);
    self->changed_.wait_for(lock, timeout, [&] { return self->profile_ || !self->error_.empty(); });
    if (!self->profile_) {
        error = self->error_.empty() ? "no display profile in time" : self->error_;
        lock.unlock();
        self->close();
        return nullptr;
    }
    return self;
}

ReceiverLink::~ReceiverLink() {
    close();
}

void ReceiverLink::close() {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        closed_ = true;
    }
    if (link_ && link_->mode() == QELSecureLink::Mode::secure)
        if (auto packet = makeMonitorRecordPacket(KGMonitorTeardown{"sender_user_stop"}))
            link_->send(std::move(*packet), NetContentContext::defaultMessage, true,
                        NetSendCompletion::idempotent());
    if (link_) link_->close();
    if (connection_) connection_->cancel();
    if (queue_) queue_->sync([] {});
}

void ReceiverLink::receiveNext() {
    std::weak_ptr<ReceiverLink> weak = weak_from_this();
    connection_->receive(1, 262144,
                         [weak](std::optional<std::vector<uint8_t>> data, NetContentContext, bool isComplete,
                                const std::optional<NetError>& error) {
                             if (auto self = weak.lock())
                                 self->received(std::move(data), isComplete, bool(error));
                         });
}

void ReceiverLink::received(std::optional<std::vector<uint8_t>> data, bool isComplete, bool failed) {
    if (data) buffer_.append(*data);
    for (;;) {
        auto drained = KGMonitorProtocol::drainPacket(buffer_);
        if (drained.error) return fail("bad framing from the receiver");
        if (!drained.packet) break;
        const auto type = drained.packet->type;
        if (isHandshake(type)) {
            act(link_->handle(wireByte(type), drained.packet->payload));
            continue;
        }
        if (type != KGMonitorPacketType::sealedRecord) continue;
        auto record = link_->open(drained.packet->payload);
        if (!record) return fail("a sealed record did not open");
        if (packetTypeFromByte(record->type) == KGMonitorPacketType::displayProfile) {
            if (auto profile = KGMonitorDisplayProfile::decode(record->payload)) {
                std::lock_guard lock(mutex_);
                if (!profile_) profile_ = *profile;
                changed_.notify_all();
            }
        }
    }
    if (failed || isComplete) return fail("the receiver closed the connection");
    receiveNext();
}

void ReceiverLink::act(const QELSecureLink::Step& step) {
    if (step.events & QEL_SEC_EV_NEED_CODE) return act(link_->submit(code_));
    if (step.events & QEL_SEC_EV_SECURE) {
        KGMonitorHelloReceiver hello;
        hello.senderName = "Bench Mac";
        if (auto packet = makeMonitorRecordPacket(hello))
            link_->send(std::move(*packet), NetContentContext::defaultMessage, true,
                        NetSendCompletion::idempotent());
        return;
    }
    if (step.events & QEL_SEC_EV_CLOSED) fail("the secure session failed");
}

void ReceiverLink::fail(std::string why) {
    std::lock_guard lock(mutex_);
    if (error_.empty()) error_ = std::move(why);
    changed_.notify_all();
}

} // namespace lumivane::testkit
