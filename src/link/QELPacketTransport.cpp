#include "link/QELPacketTransport.h"

#include "platform/SerialQueue.h"

namespace lumivane {

namespace {
class NetConnectionTransport final : public QELPacketTransport {
public:
    explicit NetConnectionTransport(std::shared_ptr<NetConnection> connection)
        : connection_(std::move(connection)) {}

    void send(std::vector<uint8_t> content, NetContentContext context, bool isComplete,
              NetSendCompletion completion) override {
        connection_->send(std::move(content), context, isComplete, std::move(completion));
    }
    void cancel() override { connection_->cancel(); }

private:
    std::shared_ptr<NetConnection> connection_;
};

// Where the bounds of endings run out: one queue for the process, as no connection's own queue
// may be the one to outlive it.
SerialQueue& endingQueue() {
    static auto* queue = new SerialQueue("qel.connection.ending");
    return *queue;
}
} // namespace

std::shared_ptr<QELPacketTransport> QELPacketTransport::over(std::shared_ptr<NetConnection> connection) {
    return std::make_shared<NetConnectionTransport>(std::move(connection));
}

void QELPacketTransport::endAfter(std::optional<std::vector<uint8_t>> lastPacket, Nanos bound,
                                  std::function<void()> ended) {
    {
        std::unique_lock guard(endingLock_);
        if (endingDone_) {
            guard.unlock();
            if (ended) ended();
            return;
        }
        if (ended) ended_.push_back(std::move(ended));
        if (endingStarted_) return;
        endingStarted_ = true;
    }
    if (!lastPacket) return finishEnding();
    // The closures keep the transport, and with it the connection, until the ending is done.
    auto self = shared_from_this();
    send(std::move(*lastPacket), NetContentContext::finalMessage, true,
         NetSendCompletion::contentProcessed(
             [self](const std::optional<NetError>&) { self->finishEnding(); }));
    endingQueue().asyncAfter(bound, [self] { self->finishEnding(); });
}

bool QELPacketTransport::ending() const {
    std::lock_guard guard(endingLock_);
    return endingStarted_;
}

void QELPacketTransport::finishEnding() {
    std::vector<std::function<void()>> ended;
    {
        std::lock_guard guard(endingLock_);
        if (endingDone_) return;
        endingDone_ = true;
        ended.swap(ended_);
    }
    cancel();
    for (auto& callback : ended)
        callback();
}

} // namespace lumivane
