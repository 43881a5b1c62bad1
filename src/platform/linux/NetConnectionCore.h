#pragma once
#include "platform/NetAddress.h"
#include "platform/NetConnection.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lumivane {

class RouteWatcher;

// The shared state of one connection: the caller's side (any thread, under `mutex_`) and the
// I/O thread's side. Every callback is posted to the owner's queue while `mutex_` is held, so
// callbacks keep the order in which the I/O thread saw their events.
class NetConnectionCore : public std::enable_shared_from_this<NetConnectionCore> {
public:
    using State = NetConnection::State;

    NetConnectionCore(NetEndpoint endpoint, NetParameters parameters);
    ~NetConnectionCore();
    NetConnectionCore(const NetConnectionCore&) = delete;
    NetConnectionCore& operator=(const NetConnectionCore&) = delete;

    const NetEndpoint& endpoint() const { return endpoint_; }
    State state() const;
    void setStateUpdateHandler(NetConnection::StateUpdateHandler handler);
    void setViabilityUpdateHandler(NetConnection::ViabilityUpdateHandler handler);
    void start(std::shared_ptr<SerialQueue> queue);
    void receive(size_t minimum, size_t maximum, NetConnection::ReceiveCompletion completion);
    void send(std::vector<uint8_t> content, NetContentContext context, bool isComplete,
              NetSendCompletion completion);
    void cancel();

    // Every started connection that has not yet delivered its cancelled state; the final message
    // queued on a ready one leaves first.
    static bool cancelAllAndWait(std::chrono::milliseconds bound);

private:
    struct PendingSend {
        std::vector<uint8_t> content;
        size_t offset = 0;
        NetContentContext context = NetContentContext::defaultMessage;
        bool isComplete = true;
        NetSendCompletion completion = NetSendCompletion::idempotent();
        bool closesStream() const { return context == NetContentContext::finalMessage && isComplete; }
    };
    struct PendingReceive {
        size_t minimum = 1;
        size_t maximum = 1;
        NetConnection::ReceiveCompletion completion;
        std::vector<uint8_t> data;
    };
    enum class Attempt { ready, retry, failed, cancelled };

    // Caller side, `mutex_` held.
    void postLocked(std::function<void()> task);
    void postStateLocked(State state);
    void postViabilityLocked(bool viable);
    void postSendCompletionLocked(const NetSendCompletion& completion, std::optional<NetError> error);
    void postReceiveLocked(PendingReceive receive, std::optional<std::vector<uint8_t>> data,
                           NetContentContext context, bool isComplete, std::optional<NetError> error);
    void completeEverythingLocked(NetError error);
    void completeAfterCancelLocked(std::function<void()> complete, std::function<void()>& letGo);
    void postCancelledLocked();
    void wakeLocked();
    // Until the final message queued on this ready connection is written, or can no longer be.
    void waitForFinalMessage(std::chrono::steady_clock::time_point deadline);
    bool finalMessageOutstandingLocked() const;

    // I/O thread (NetConnectionCore_Io.cpp).
    void ioMain();
    bool establish(RouteWatcher& routes);
    std::optional<std::vector<NetAddress>> resolve(NetError& error);
    Attempt tryConnect(const NetAddress& remote, RouteWatcher& routes, NetError& error);
    bool waitForNetworkChange(RouteWatcher& routes);
    void runReady(RouteWatcher& routes);
    bool writeSome(bool& blocked);
    bool readSome(bool& blocked);
    void checkViability();
    void failFromIo(NetError error);
    void drainUntilPeerHangsUp();
    bool cancelRequested() const;
    void drainWake();
    std::string deviceFor(const NetAddress& remote) const;

    const NetEndpoint endpoint_;
    const NetParameters parameters_;
    const int wakeFd_;

    mutable std::mutex mutex_;
    State state_ = State::setup();
    bool started_ = false;
    bool ioRunning_ = false;
    bool cancelRequested_ = false;
    bool cancelledPosted_ = false;
    bool cancelledDelivered_ = false; // or never to be: nothing is delivered from then on
    bool writeClosed_ = false;        // a final message has been queued
    bool finalWritten_ = false;       // ... and handed to the socket whole
    std::condition_variable finalMessageDone_;
    bool wakePending_ = false;
    std::optional<NetError> failure_;
    std::shared_ptr<SerialQueue> queue_;
    NetConnection::StateUpdateHandler stateHandler_;
    NetConnection::ViabilityUpdateHandler viabilityHandler_;
    std::deque<PendingSend> sends_;
    std::deque<PendingReceive> receives_;
    // Taken off the shared lists by the I/O thread; given back to the lists when it stops.
    std::deque<PendingSend> inflight_;
    std::optional<PendingReceive> reading_;
    // Completions of sends and receives issued while the cancelled state is on its way: they run
    // just before it, not after.
    std::vector<std::function<void()>> beforeCancelled_;

    // I/O thread only.
    int fd_ = -1;
    std::optional<NetAddress> local_;
    std::string device_;
    bool viable_ = true;
    bool peerClosed_ = false;
    bool writeShut_ = false;
    bool hangUp_ = false;
};

} // namespace lumivane
