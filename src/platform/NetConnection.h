#pragma once
#include "platform/SerialQueue.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumivane {

// An error a connection reports: an errno value, or a getaddrinfo failure for a host name.
struct NetError {
    enum class Domain { posix, dns };
    Domain domain = Domain::posix;
    int code = 0;

    static NetError posix(int code) { return {Domain::posix, code}; }
    static NetError dns(int code) { return {Domain::dns, code}; }
    // The platform's own text for the error; status lines show it as it is.
    std::string localizedDescription() const;
    bool operator==(const NetError&) const = default;
};

enum class NetServiceClass { bestEffort, interactiveVideo };
enum class NetInterfaceType { wiredEthernet };

struct NetParameters {
    bool noDelay = false;
    // How long unacknowledged data or unanswered keepalives may last before the connection
    // fails. Absent: the system's default.
    std::optional<std::chrono::seconds> connectionDropTime;
    bool allowLocalEndpointReuse = false;
    NetServiceClass serviceClass = NetServiceClass::bestEffort;
    // An IP address literal (IPv6 may carry a "%zone"); the local port is always any.
    std::optional<std::string> requiredLocalEndpointHost;
    std::optional<std::string> requiredInterfaceName;
    std::optional<NetInterfaceType> requiredInterfaceType;
};

// A host name, or an IPv4 or IPv6 literal that may end in "%interface" (e.g. "fe80::1%bridge0").
struct NetEndpoint {
    std::string host;
    uint16_t port = 0;
};

enum class NetContentContext { defaultMessage, finalMessage };

// What a sender is told about its bytes. contentProcessed calls back once the bytes were handed
// to the network (or could not be); idempotent carries no callback.
class NetSendCompletion {
public:
    using Callback = std::function<void(const std::optional<NetError>&)>;
    // Takes back the buffer of a send once all its bytes were written, so that its memory can
    // carry the next packet; called on the connection's I/O thread, after the completion was
    // queued. Buffers of sends that fail are simply freed.
    using Reclaim = std::function<void(std::vector<uint8_t>&& buffer)>;

    static NetSendCompletion contentProcessed(Callback callback) {
        return NetSendCompletion(std::move(callback));
    }
    static NetSendCompletion idempotent() { return NetSendCompletion(nullptr); }

    NetSendCompletion&& reclaimingBuffer(Reclaim reclaim) && {
        reclaim_ = std::move(reclaim);
        return std::move(*this);
    }

    bool isContentProcessed() const { return static_cast<bool>(callback_); }
    const Callback& callback() const { return callback_; }
    const Reclaim& reclaim() const { return reclaim_; }

private:
    explicit NetSendCompletion(Callback callback) : callback_(std::move(callback)) {}
    Callback callback_;
    Reclaim reclaim_;
};

// A TCP connection to one endpoint. Callbacks (state, viability, receive and send completions)
// run on the queue given to start(); sends may come from any thread and leave in call order.
// Handlers should hold their owner weakly: the connection keeps them until it is cancelled.
class NetConnection {
public:
    struct State {
        enum class Kind { setup, preparing, waiting, ready, failed, cancelled };
        Kind kind = Kind::setup;
        std::optional<NetError> error; // waiting and failed only

        static State setup() { return {Kind::setup, std::nullopt}; }
        static State preparing() { return {Kind::preparing, std::nullopt}; }
        static State waiting(NetError e) { return {Kind::waiting, e}; }
        static State ready() { return {Kind::ready, std::nullopt}; }
        static State failed(NetError e) { return {Kind::failed, e}; }
        static State cancelled() { return {Kind::cancelled, std::nullopt}; }
        bool operator==(const State&) const = default;
    };

    using StateUpdateHandler = std::function<void(const State&)>;
    using ViabilityUpdateHandler = std::function<void(bool viable)>;
    // data is absent when nothing was read; isComplete marks the end of the peer's stream.
    using ReceiveCompletion =
        std::function<void(std::optional<std::vector<uint8_t>> data, NetContentContext context,
                           bool isComplete, std::optional<NetError> error)>;

    // A connection of the installed backend (PlatformBackends.h), not yet started.
    static std::shared_ptr<NetConnection> make(NetEndpoint endpoint, NetParameters parameters);

    // For a program's end, before main returns: cancels every started connection of the process
    // and waits, at most `bound`, until each has delivered its last callback (the cancelled
    // state), so that no connection callback runs while the program's globals go away. True
    // when all of them ended in time (and where no backend was installed, so none was made).
    // A final message already queued on a ready connection is written before it is cancelled
    // (waiting at most `bound` more): it is the last word its owner ended the connection with.
    // Such a connection then closes as any cancelled one after its final message does (cancel),
    // which `bound` should allow for.
    static bool cancelAllAndWait(std::chrono::milliseconds bound);

    // Dropping the last reference cancels the connection.
    virtual ~NetConnection() = default;

    virtual const NetEndpoint& endpoint() const = 0;
    virtual State state() const = 0;

    // Handlers may be replaced or cleared at any time; an event is given to the handler set
    // when it is delivered.
    virtual void setStateUpdateHandler(StateUpdateHandler handler) = 0;
    virtual void setViabilityUpdateHandler(ViabilityUpdateHandler handler) = 0;

    // Dials once; later calls do nothing. The connection keeps the queue alive while it needs it.
    virtual void start(std::shared_ptr<SerialQueue> queue) = 0;

    // Completes once at least minimumIncompleteLength bytes (or the end of the stream, or an
    // error) arrived, with at most maximumLength bytes. Receives complete in call order.
    virtual void receive(size_t minimumIncompleteLength, size_t maximumLength,
                         ReceiveCompletion completion) = 0;

    // Queues the bytes and returns. A finalMessage context with isComplete closes this side of
    // the stream once the bytes are out. Sends before ready wait for it; after cancel or failure
    // they complete with an error (see cancel for those issued after the cancelled state).
    virtual void send(std::vector<uint8_t> content, NetContentContext context, bool isComplete,
                      NetSendCompletion completion) = 0;

    // Idempotent. Pending sends and receives complete with ECANCELED, and so do those issued
    // until the cancelled state is delivered; that state comes last, so its handler may let the
    // owner go. A send or receive issued after it is let go of uncalled. Once a final message
    // went out whole, the peer's input is read and dropped until the peer hangs up or has
    // acknowledged all of it (a second at most) before the socket closes and the cancelled state
    // comes: closing with input unread would reset the connection and cut what of the message
    // the peer has not yet received.
    virtual void cancel() = 0;
};

} // namespace lumivane
