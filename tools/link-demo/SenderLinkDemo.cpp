#include "SenderLinkDemo.h"

#include "link/KGMonitorProtocol.h"
#include "platform/UnifiedLog.h"

namespace lumivane::demo {

using namespace std::chrono_literals;

namespace {
constexpr size_t kMaxChunk = 262144;
constexpr auto kConnectTimeout = 5s;
constexpr auto kTeardownGrace = 2s;

bool isHandshake(KGMonitorPacketType type) {
    const uint8_t byte = wireByte(type);
    return (byte >= 0x50 && byte <= 0x58) || byte == 0x5E;
}

void sendRecord(QELSecureLink& link, std::vector<uint8_t> packet,
                NetContentContext context = NetContentContext::defaultMessage,
                NetSendCompletion completion = NetSendCompletion::idempotent()) {
    link.send(std::move(packet), context, true, std::move(completion));
}
} // namespace

std::shared_ptr<SenderLinkDemo> SenderLinkDemo::make(Options options,
                                                     std::shared_ptr<QELPairingStore> store) {
    return std::shared_ptr<SenderLinkDemo>(new SenderLinkDemo(std::move(options), std::move(store)));
}

SenderLinkDemo::SenderLinkDemo(Options options, std::shared_ptr<QELPairingStore> store)
    : options_(std::move(options)), store_(std::move(store)),
      queue_(std::make_shared<SerialQueue>("qv.kgmonitor.sender.connection")) {}

void SenderLinkDemo::run(std::function<void(const Result&)> done) {
    done_ = std::move(done);
    NetParameters parameters;
    parameters.noDelay = true;
    parameters.serviceClass = NetServiceClass::interactiveVideo;
    connection_ = NetConnection::make(NetEndpoint{options_.host, options_.port}, parameters);
    link_ = std::make_shared<QELSecureLink>(QELPacketTransport::over(connection_), false, store_);
    if (!link_->hasSession()) return finish("this computer's keychain is unavailable");

    std::weak_ptr<SenderLinkDemo> weak = weak_from_this();
    connection_->setStateUpdateHandler([weak](const NetConnection::State& state) {
        runOnMain([weak, state] {
            if (auto self = weak.lock()) self->connectionStateChanged(state);
        });
    });
    connectWatchdog_.startOnce(kConnectTimeout, [weak] {
        if (auto self = weak.lock()) self->finish("no secure session within 5 seconds");
    });
    options_.say("dialling " + options_.host + ":" + std::to_string(options_.port));
    connection_->start(queue_);
}

void SenderLinkDemo::connectionStateChanged(const NetConnection::State& state) {
    using Kind = NetConnection::State::Kind;
    if (finished_) return;
    if (state.kind == Kind::ready) {
        options_.say("connected; starting the secure session");
        act(link_->start(std::nullopt, std::nullopt));
        receiveNext();
    } else if (state.kind == Kind::failed) {
        finish("connection failed: " +
               (state.error ? state.error->localizedDescription() : std::string("unknown")));
    }
}

void SenderLinkDemo::receiveNext() {
    std::weak_ptr<SenderLinkDemo> weak = weak_from_this();
    connection_->receive(1, kMaxChunk,
                         [weak](std::optional<std::vector<uint8_t>> data, NetContentContext, bool isComplete,
                                const std::optional<NetError>& error) {
                             runOnMain([weak, data = std::move(data), isComplete, error]() mutable {
                                 if (auto self = weak.lock())
                                     self->received(data ? std::move(*data) : std::vector<uint8_t>{},
                                                    isComplete, error);
                             });
                         });
}

void SenderLinkDemo::received(std::vector<uint8_t> data, bool isComplete,
                              const std::optional<NetError>& error) {
    if (finished_) return;
    buffer_.append(data);
    for (;;) {
        auto drained = KGMonitorProtocol::drainPacket(buffer_);
        if (drained.error) return finish("bad framing from the receiver: " + drained.error->description());
        if (!drained.packet) break;
        if (!dispatch(drained.packet->type, drained.packet->payload)) return;
    }
    if (error) return finish("receive failed: " + error->localizedDescription());
    if (isComplete) return finish("the receiver closed the connection");
    receiveNext();
}

// Returns false once the road has ended.
bool SenderLinkDemo::dispatch(KGMonitorPacketType type, std::span<const uint8_t> payload) {
    if (isHandshake(type)) {
        act(link_->handle(wireByte(type), payload));
        return !finished_;
    }
    if (type != KGMonitorPacketType::sealedRecord) {
        finish("an unsealed packet arrived on an encrypted link");
        return false;
    }
    auto record = link_->open(payload);
    if (!record) {
        finish("a sealed record did not open");
        return false;
    }
    auto inner = packetTypeFromByte(record->type);
    if (inner == KGMonitorPacketType::displayProfile) {
        if (auto profile = KGMonitorDisplayProfile::decode(record->payload)) profileArrived(*profile);
    } else if (inner == KGMonitorPacketType::teardown) {
        auto teardown = KGMonitorTeardown::decode(record->payload);
        finish("the receiver ended the session" +
               (teardown ? " (" + logSafeField(teardown->reason) + ")" : std::string()));
        return false;
    }
    return true;
}

void SenderLinkDemo::act(const QELSecureLink::Step& step) {
    if (step.events & QEL_SEC_EV_NEED_CODE) {
        result_.paired = true;
        options_.say("the receiver shows a pairing code; typing it");
        auto code = options_.typeCode ? options_.typeCode() : std::nullopt;
        act(link_->submit(code));
        return;
    }
    if (step.events & QEL_SEC_EV_SECURE) return secured(step);
    if (step.events & QEL_SEC_EV_CLOSED)
        finish("the secure session failed (local error " + std::to_string(step.localError) + ", peer error " +
               std::to_string(step.peerError) + ")");
}

void SenderLinkDemo::secured(const QELSecureLink::Step& step) {
    connectWatchdog_.stop();
    result_.secured = true;
    result_.receiverName = step.peerName;
    options_.say(std::string(result_.paired ? "paired with " : "resumed the pairing with ") +
                 logSafeField(step.peerName) + "; the link is encrypted");
    KGMonitorHelloReceiver hello;
    hello.senderName = QELPairingStore::hostName();
    if (auto packet = makeMonitorRecordPacket(hello)) sendRecord(*link_, std::move(*packet));
    heartbeat_ = QELHeartbeat::make(link_, options_.heartbeatInterval);
    heartbeat_->start();
}

void SenderLinkDemo::profileArrived(const KGMonitorDisplayProfile& profile) {
    if (result_.profile) return;
    result_.profile = profile;
    options_.say("display profile: " + logSafeField(profile.receiverName) + ", panel " +
                 std::to_string(profile.panelWidth) + "x" + std::to_string(profile.panelHeight) + ", mode " +
                 std::to_string(profile.modeWidth) + "x" + std::to_string(profile.modeHeight));
    std::weak_ptr<SenderLinkDemo> weak = weak_from_this();
    streamTimer_.startOnce(
        std::chrono::duration_cast<Nanos>(std::chrono::duration<double>(options_.streamSeconds)), [weak] {
            if (auto self = weak.lock()) self->stop();
        });
}

// The person's stop: the teardown leaves as the final message, then the link closes.
void SenderLinkDemo::stop() {
    if (heartbeat_) heartbeat_->stop();
    KGMonitorTeardown teardown;
    teardown.reason = "sender_user_stop";
    auto packet = makeMonitorRecordPacket(teardown);
    if (!packet) return finish("");
    std::weak_ptr<SenderLinkDemo> weak = weak_from_this();
    auto sent = NetSendCompletion::contentProcessed([weak](const std::optional<NetError>&) {
        runOnMain([weak] {
            if (auto self = weak.lock()) self->finish("");
        });
    });
    sendRecord(*link_, std::move(*packet), NetContentContext::finalMessage, std::move(sent));
    streamTimer_.startOnce(kTeardownGrace, [weak] {
        if (auto self = weak.lock()) self->finish("");
    });
}

void SenderLinkDemo::finish(std::string error) {
    if (finished_) return;
    finished_ = true;
    connectWatchdog_.stop();
    streamTimer_.stop();
    if (heartbeat_) heartbeat_->stop();
    // Through the link, so that a failure packet it still has to send is not dropped.
    if (link_)
        link_->endConnection();
    else if (connection_)
        connection_->cancel();
    result_.error = std::move(error);
    if (done_) done_(result_);
}

} // namespace lumivane::demo
