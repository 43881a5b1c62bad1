#include "SecuredReceiverLink.h"

#include "link/KGMonitorProtocol.h"
#include "link/KGMonitorRecords.h"
#include "secure/qel_secure.h"

namespace lumivane::sessiontest {

SecuredReceiverLink::SecuredReceiverLink(testreceiver::TestReceiverOptions options, OnRecord onRecord,
                                         std::shared_ptr<QELPairingStore> store)
    : onRecord_(std::move(onRecord)), store_(std::move(store)) {
    qel_sec_global_init();
    options.port = 0;
    options.decodeVideo = false;
    receiver_ = std::make_unique<testreceiver::TestReceiver>(options);
    if (!store_) store_ = std::make_shared<QELPairingStore>("com.vellacor.lumivane.pairing");
    queue_ = std::make_shared<SerialQueue>("qv.kgmonitor.sender.connection");
}

SecuredReceiverLink::~SecuredReceiverLink() {
    close();
    queue_->sync([] {});
    receiver_->stop();
}

bool SecuredReceiverLink::connect(std::chrono::milliseconds timeout) {
    if (!receiver_->start()) return false;
    NetParameters parameters;
    parameters.noDelay = true;
    connection_ = NetConnection::make(NetEndpoint{"127.0.0.1", receiver_->port()}, parameters);
    link_ = std::make_shared<QELSecureLink>(QELPacketTransport::over(connection_), false, store_);
    if (!link_->hasSession()) return false;
    connection_->setStateUpdateHandler([this](const NetConnection::State& state) {
        if (state.kind == NetConnection::State::Kind::ready) {
            act(link_->start(std::nullopt, std::nullopt));
            receiveNext();
        } else if (state.kind == NetConnection::State::Kind::failed) {
            std::lock_guard lock(mutex_);
            failed_ = true;
            changed_.notify_all();
        }
    });
    connection_->start(queue_);
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [this] { return secure_ || failed_; });
    return secure_;
}

void SecuredReceiverLink::close() {
    if (link_) link_->close();
    if (connection_) connection_->cancel();
}

void SecuredReceiverLink::receiveNext() {
    connection_->receive(1, 262144,
                         [this](std::optional<std::vector<uint8_t>> data, NetContentContext, bool isComplete,
                                const std::optional<NetError>& error) {
                             if (error) return;
                             received(data ? std::move(*data) : std::vector<uint8_t>{}, isComplete);
                         });
}

void SecuredReceiverLink::received(std::vector<uint8_t> data, bool isComplete) {
    buffer_.append(data);
    for (;;) {
        auto drained = KGMonitorProtocol::drainPacket(buffer_);
        if (drained.error || !drained.packet) break;
        const uint8_t byte = wireByte(drained.packet->type);
        if ((byte >= 0x50 && byte <= 0x58) || byte == 0x5E) {
            act(link_->handle(byte, drained.packet->payload));
        } else if (drained.packet->type == KGMonitorPacketType::sealedRecord) {
            auto record = link_->open(drained.packet->payload);
            auto type = record ? packetTypeFromByte(record->type) : std::nullopt;
            if (type && onRecord_) onRecord_(*type, record->payload);
        }
    }
    if (!isComplete) receiveNext();
}

void SecuredReceiverLink::act(const QELSecureLink::Step& step) {
    if (step.events & QEL_SEC_EV_NEED_CODE) return act(link_->submit(receiver_->offeredCode()));
    if (step.events & QEL_SEC_EV_SECURE) {
        KGMonitorHelloReceiver hello;
        hello.senderName = "Lumivane tests";
        if (auto packet = makeMonitorRecordPacket(hello))
            link_->send(std::move(*packet), NetContentContext::defaultMessage, true,
                        NetSendCompletion::idempotent());
        std::lock_guard lock(mutex_);
        secure_ = true;
        changed_.notify_all();
    } else if (step.events & QEL_SEC_EV_CLOSED) {
        std::lock_guard lock(mutex_);
        failed_ = true;
        changed_.notify_all();
    }
}

} // namespace lumivane::sessiontest
