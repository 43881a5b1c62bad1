// Dialling the receiver and following the connection until the secure session begins.
#include "session/KGDisplaySenderSession.h"

#include "link/QELPacketTransport.h"
#include "platform/NetAddress.h"
#include "platform/SerialQueue.h"
#include "session/KGSessionServices.h"
#include "session/KGSessionText.h"
#include "support/QELLog.h"

#include <cerrno>
#include <utility>

namespace lumivane {

using namespace std::chrono_literals;

namespace {
// How long sent bytes may go unacknowledged (or, on an idle link, keepalives unanswered) before the
// connection is dropped. A live receiver's system acknowledges even while the receiver has nothing
// to say, so only one that fell silent is dropped. Over a network the system's own limit is about a
// quarter of an hour of retransmissions, all the while showing a display and muting the speakers
// for a receiver that lost its power or its Wi-Fi; ten seconds is seen at once and still outlasts
// the couple of seconds a Wi-Fi link drops out for now and then.
constexpr std::chrono::seconds kCableDropTime{5};
constexpr std::chrono::seconds kNetworkDropTime{10};

std::string transportName(KGTransportKind kind) {
    return kind == KGTransportKind::networkLink ? "networkLink" : "thunderboltBridge";
}

void logConnection(const std::string& line) {
    KGLog::connection().log(line);
}

} // namespace

bool KGDisplaySenderSession::qelDialsBridgeIPv6() const {
    return transportKind_ == KGTransportKind::thunderboltBridge && services_->isScopedBridgeIPv6(receiverIP_);
}

bool KGDisplaySenderSession::qelHasDialAddresses() const {
    if (trimmedText(receiverIP_).empty()) return false;
    return qelDialsBridgeIPv6() || !localInterfaceIP_.empty();
}

std::string KGDisplaySenderSession::dialDescription() const {
    std::string text =
        "dialed " + receiverIP_ + ":" + std::to_string(receiverPort_) + " from " + localInterfaceIP_;
    if (connectInterfaceName_ && !connectInterfaceName_->empty()) text += " (" + *connectInterfaceName_ + ")";
    return text + " [" + transportName(transportKind_) + "]";
}

void KGDisplaySenderSession::connect() {
    noteStart();
    const bool repairDial = std::exchange(qelRepairRedial_, false);
    if (connection_ || receiverIP_.empty() || !qelHasDialAddresses()) return;
    qelEndOwnDesktop();
    connectTimeoutWorkItem_.stop();
    recvBuffer_.clear();
    activeProfile_.reset();
    activeCodecType_.reset();
    activeCodecName_.reset();
    lastConnectionStateDetail_.reset();
    qelRepairedThisConnect_ = repairDial;
    setStatus(KGDisplaySenderStatusState::connecting(receiverDisplayName()));

    const bool bridgeIPv6 = qelDialsBridgeIPv6();
    NetParameters parameters;
    parameters.noDelay = true;
    parameters.connectionDropTime =
        transportKind_ == KGTransportKind::thunderboltBridge ? kCableDropTime : kNetworkDropTime;
    parameters.allowLocalEndpointReuse = true;
    parameters.serviceClass = NetServiceClass::interactiveVideo;
    if (!bridgeIPv6) parameters.requiredLocalEndpointHost = localInterfaceIP_;
    if (transportKind_ == KGTransportKind::networkLink && receiverIP_.starts_with("169.254."))
        parameters.requiredInterfaceType = NetInterfaceType::wiredEthernet;

    std::string host;
    std::string logHost;
    if (bridgeIPv6) {
        connectInterfaceName_ = services_->ipv6Scope(receiverIP_);
        auto address = NetAddress::parseIPv6(receiverIP_);
        if (!address || !address->hasZone() || !address->zoneResolved())
            logConnection("connect: " + logSafeField(receiverIP_) + " names no interface on this computer");
        host = receiverIP_;
        logHost = receiverIP_;
    } else {
        const auto interfaces = services_->currentIPv4Interfaces();
        connectInterfaceName_ = services_->interfaceName(localInterfaceIP_, interfaces);
        logHost = services_->scopedReceiverHost(receiverIP_, localInterfaceIP_, interfaces);
        host = logHost == receiverIP_ || !NetAddress::parseIPv4(logHost) ? receiverIP_ : logHost;
    }
    logConnection("connect: dialing " + logSafeField(logHost) + ":" + std::to_string(receiverPort_) +
                  " from " + (bridgeIPv6 ? std::string("IPv6 link-local") : logSafeField(localInterfaceIP_)) +
                  " (" + logSafeField(connectInterfaceName_.value_or("unknown interface")) +
                  ") transport=" + transportName(transportKind_));

    auto connection = NetConnection::make(NetEndpoint{host, receiverPort_}, parameters);
    connection_ = connection;
    qelLink_ = std::make_shared<QELSecureLink>(QELPacketTransport::over(connection), qelAllowUnencrypted_,
                                               pairingStore_, *clock_);

    QPointer<KGDisplaySenderSession> weak(this);
    std::weak_ptr<NetConnection> weakConnection = connection;
    connection->setStateUpdateHandler([weak, weakConnection](const NetConnection::State& state) {
        runOnMain([weak, weakConnection, state] {
            auto* self = weak.data();
            auto current = weakConnection.lock();
            if (self && current && self->connection_ == current) self->connectionStateChanged(current, state);
        });
    });
    connection->setViabilityUpdateHandler([weak, weakConnection](bool viable) {
        runOnMain([weak, weakConnection, viable] {
            auto* self = weak.data();
            auto current = weakConnection.lock();
            if (self && current && self->connection_ == current) self->connectionViabilityChanged(viable);
        });
    });
    startConnectWatchdog();
    connection->start(connectionQueue_);
}

void KGDisplaySenderSession::connectionStateChanged(const std::shared_ptr<NetConnection>& connection,
                                                    const NetConnection::State& state) {
    using Kind = NetConnection::State::Kind;
    const std::string description =
        state.error ? state.error->localizedDescription() : std::string("unknown error");
    switch (state.kind) {
    case Kind::waiting:
        lastConnectionStateDetail_ = "waiting(" + description + ")";
        logConnection("connect: waiting — " + description);
        break;
    case Kind::failed:
        if (qelSpeculativeDial_ && !isConnected_) {
            logConnection("connect: redial failed — " + description);
            qelAbandonSpeculativeDial();
            break;
        }
        lastConnectionStateDetail_ = "failed(" + description + ")";
        logConnection("connect: failed — " + description + "; " + logSafeField(dialDescription()));
        if (isConnected_)
            setStatus(KGDisplaySenderStatusState::connectionClosed(description));
        else
            setStatus(KGDisplaySenderStatusState::connectionFailed(description + " — " + dialDescription()));
        internalStop();
        break;
    case Kind::ready:
        connectTimeoutWorkItem_.stop();
        qelSpeculativeDial_ = false;
        publish(isConnected_, true);
        logConnection("connect: ready — " + logSafeField(receiverIP_) + " via " +
                      logSafeField(connectInterfaceName_.value_or("?")));
        setStatus(KGDisplaySenderStatusState(KGDisplaySenderStatusState::Case::waitingDisplayProfile));
        receiveLoop(connection);
        qelBeginSession();
        break;
    case Kind::cancelled:
        publish(isConnected_, false);
        break;
    case Kind::setup:
    case Kind::preparing:
        break;
    }
}

void KGDisplaySenderSession::connectionViabilityChanged(bool viable) {
    routeLossWorkItem_.stop();
    if (viable || !isConnected_) return;
    logConnection("connect: no route to " + logSafeField(receiverIP_) + " via " +
                  logSafeField(connectInterfaceName_.value_or("?")) + "; closing in 2 s unless it returns");
    QPointer<KGDisplaySenderSession> weak(this);
    routeLossWorkItem_.startOnce(2s, [weak] {
        if (auto* self = weak.data()) self->routeLossExpired();
    });
}

void KGDisplaySenderSession::routeLossExpired() {
    if (!isConnected_) return;
    logConnection("connect: route did not return; closing the connection");
    setStatus(KGDisplaySenderStatusState::connectionClosed(NetError::posix(ENETDOWN).localizedDescription()));
    internalStop();
}

void KGDisplaySenderSession::startConnectWatchdog() {
    QPointer<KGDisplaySenderSession> weak(this);
    connectTimeoutWorkItem_.startOnce(5s, [weak] {
        if (auto* self = weak.data()) self->connectTimedOut();
    });
}

void KGDisplaySenderSession::connectTimedOut() {
    if (isConnected_) return;
    std::string detail = dialDescription();
    if (lastConnectionStateDetail_ && !lastConnectionStateDetail_->empty())
        detail += " — last network state: " + *lastConnectionStateDetail_;
    logConnection("connect: timed out — " + logSafeField(detail));
    setStatus(KGDisplaySenderStatusState::connectionFailed(text("sender.status.connection_timed_out") +
                                                           " — " + detail));
    internalStop();
}

void KGDisplaySenderSession::qelAbandonSpeculativeDial() {
    if (!qelSpeculativeDial_) return;
    qelSpeculativeDial_ = false;
    if (isConnected_ || !connection_) return;
    connectTimeoutWorkItem_.stop();
    connection_->setStateUpdateHandler(nullptr);
    connection_->setViabilityUpdateHandler(nullptr);
    // Released without a close or a teardown: the dial never reached the receiver.
    connection_->cancel();
    connection_.reset();
    qelLink_.reset();
}

} // namespace lumivane
