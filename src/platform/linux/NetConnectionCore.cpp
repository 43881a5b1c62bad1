#include "platform/linux/NetConnectionCore.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <thread>
#include <unordered_map>

namespace lumivane {

namespace {
// The connections that may still deliver callbacks: from start() until their cancelled state has
// been delivered.
class LiveConnections {
public:
    static LiveConnections& shared() {
        static auto* live = new LiveConnections; // never destroyed: queues may outlive main
        return *live;
    }
    void add(const std::shared_ptr<NetConnectionCore>& core) {
        std::lock_guard guard(lock_);
        cores_[core.get()] = core;
    }
    void remove(const NetConnectionCore* core) {
        std::lock_guard guard(lock_);
        cores_.erase(core);
        if (cores_.empty()) ended_.notify_all();
    }
    std::vector<std::shared_ptr<NetConnectionCore>> all() {
        std::lock_guard guard(lock_);
        std::vector<std::shared_ptr<NetConnectionCore>> out;
        for (const auto& [key, weak] : cores_)
            if (auto core = weak.lock()) out.push_back(std::move(core));
        return out;
    }
    bool waitForNone(std::chrono::milliseconds bound) {
        std::unique_lock guard(lock_);
        return ended_.wait_for(guard, bound, [&] { return cores_.empty(); });
    }

private:
    std::mutex lock_;
    std::condition_variable ended_;
    std::unordered_map<const NetConnectionCore*, std::weak_ptr<NetConnectionCore>> cores_;
};
} // namespace

bool NetConnectionCore::cancelAllAndWait(std::chrono::milliseconds bound) {
    auto& live = LiveConnections::shared();
    // A last message already handed over (a handshake's failure record, a teardown) is the one its
    // owner ended the connection with: it leaves before the cancel, which would drop it.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (const auto& core : live.all())
        core->waitForFinalMessage(deadline);
    for (const auto& core : live.all())
        core->cancel();
    return live.waitForNone(bound);
}

bool NetConnectionCore::finalMessageOutstandingLocked() const {
    return writeClosed_ && !finalWritten_ && !cancelRequested_ && !failure_ && ioRunning_ &&
           state_.kind == State::Kind::ready;
}

void NetConnectionCore::waitForFinalMessage(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    finalMessageDone_.wait_until(lock, deadline, [&] { return !finalMessageOutstandingLocked(); });
}

NetConnectionCore::NetConnectionCore(NetEndpoint endpoint, NetParameters parameters)
    : endpoint_(std::move(endpoint)), parameters_(std::move(parameters)),
      wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

NetConnectionCore::~NetConnectionCore() {
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

NetConnection::State NetConnectionCore::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void NetConnectionCore::setStateUpdateHandler(NetConnection::StateUpdateHandler handler) {
    std::lock_guard lock(mutex_);
    if (!cancelledPosted_) stateHandler_ = std::move(handler);
}

void NetConnectionCore::setViabilityUpdateHandler(NetConnection::ViabilityUpdateHandler handler) {
    std::lock_guard lock(mutex_);
    if (!cancelledPosted_) viabilityHandler_ = std::move(handler);
}

void NetConnectionCore::start(std::shared_ptr<SerialQueue> queue) {
    std::lock_guard lock(mutex_);
    if (started_ || !queue) return;
    started_ = true;
    queue_ = std::move(queue);
    if (cancelRequested_) return;
    LiveConnections::shared().add(shared_from_this());
    if (wakeFd_ < 0) {
        failure_ = NetError::posix(EMFILE);
        completeEverythingLocked(*failure_);
        postStateLocked(State::failed(*failure_));
        return;
    }
    postStateLocked(State::preparing());
    try {
        std::thread([self = shared_from_this()] {
            pthread_setname_np(pthread_self(), "lumivane net");
            self->ioMain();
        }).detach();
        ioRunning_ = true;
    } catch (const std::system_error&) {
        failure_ = NetError::posix(EAGAIN);
        completeEverythingLocked(*failure_);
        postStateLocked(State::failed(*failure_));
    }
}

void NetConnectionCore::receive(size_t minimum, size_t maximum, NetConnection::ReceiveCompletion completion) {
    if (!completion) return;
    std::function<void()> letGo; // released off the lock
    std::lock_guard lock(mutex_);
    if (cancelRequested_) {
        return completeAfterCancelLocked(
            [completion = std::move(completion)] {
                completion(std::nullopt, NetContentContext::defaultMessage, false,
                           NetError::posix(ECANCELED));
            },
            letGo);
    }
    PendingReceive receive{
        std::max<size_t>(1, std::min(minimum, maximum)), maximum, std::move(completion), {}};
    if (failure_) {
        postReceiveLocked(std::move(receive), std::nullopt, NetContentContext::defaultMessage, false,
                          *failure_);
    } else if (maximum == 0) {
        postReceiveLocked(std::move(receive), std::nullopt, NetContentContext::defaultMessage, false,
                          NetError::posix(EINVAL));
    } else {
        receives_.push_back(std::move(receive));
        wakeLocked();
    }
}

void NetConnectionCore::send(std::vector<uint8_t> content, NetContentContext context, bool isComplete,
                             NetSendCompletion completion) {
    std::function<void()> letGo; // released off the lock
    std::lock_guard lock(mutex_);
    if (cancelRequested_) {
        if (!completion.isContentProcessed()) return;
        return completeAfterCancelLocked(
            [callback = completion.callback()] { callback(NetError::posix(ECANCELED)); }, letGo);
    }
    if (failure_) return postSendCompletionLocked(std::move(completion), *failure_);
    // Nothing can follow the end of our stream.
    if (writeClosed_) return postSendCompletionLocked(std::move(completion), NetError::posix(EPIPE));
    PendingSend pending{std::move(content), 0, context, isComplete, std::move(completion)};
    writeClosed_ = pending.closesStream();
    sends_.push_back(std::move(pending));
    wakeLocked();
}

void NetConnectionCore::cancel() {
    std::lock_guard lock(mutex_);
    if (cancelRequested_) return;
    cancelRequested_ = true;
    finalMessageDone_.notify_all();
    if (ioRunning_) return wakeLocked(); // the I/O thread winds down and posts the cancellation
    if (queue_) return postCancelledLocked();
    // Never started: there is no queue to call back on.
    state_ = State::cancelled();
    cancelledPosted_ = true;
    cancelledDelivered_ = true;
    sends_.clear();
    receives_.clear();
    stateHandler_ = nullptr;
    viabilityHandler_ = nullptr;
}

void NetConnectionCore::postLocked(std::function<void()> task) {
    if (queue_) queue_->async(std::move(task));
}

void NetConnectionCore::postStateLocked(State state) {
    state_ = state;
    finalMessageDone_.notify_all();
    postLocked([self = shared_from_this(), state] {
        const bool cancelled = state.kind == State::Kind::cancelled;
        NetConnection::StateUpdateHandler handler;
        for (;;) {
            std::vector<std::function<void()>> before;
            {
                std::lock_guard lock(self->mutex_);
                // Events the I/O thread saw before cancel() are stale once it has been called.
                if (self->cancelRequested_ && !cancelled) return;
                if (cancelled && !self->beforeCancelled_.empty()) {
                    before.swap(self->beforeCancelled_);
                } else {
                    handler = self->stateHandler_;
                    if (cancelled) { // the last event: let go of the owner's closures
                        self->cancelledDelivered_ = true;
                        self->stateHandler_ = nullptr;
                        self->viabilityHandler_ = nullptr;
                    }
                    break;
                }
            }
            for (auto& complete : before) // these may issue more
                complete();
        }
        if (handler) handler(state);
        if (cancelled) LiveConnections::shared().remove(self.get());
    });
}

void NetConnectionCore::postViabilityLocked(bool viable) {
    postLocked([self = shared_from_this(), viable] {
        NetConnection::ViabilityUpdateHandler handler;
        {
            std::lock_guard lock(self->mutex_);
            if (self->cancelRequested_) return;
            handler = self->viabilityHandler_;
        }
        if (handler) handler(viable);
    });
}

void NetConnectionCore::postSendCompletionLocked(const NetSendCompletion& completion,
                                                 std::optional<NetError> error) {
    if (!completion.isContentProcessed()) return;
    postLocked([callback = completion.callback(), error] { callback(error); });
}

void NetConnectionCore::postReceiveLocked(PendingReceive receive, std::optional<std::vector<uint8_t>> data,
                                          NetContentContext context, bool isComplete,
                                          std::optional<NetError> error) {
    postLocked([self = shared_from_this(), completion = std::move(receive.completion), data = std::move(data),
                context, isComplete, error]() mutable {
        bool cancelled;
        {
            std::lock_guard lock(self->mutex_);
            cancelled = self->cancelRequested_;
        }
        // Data read before cancel() is not handed out after it.
        if (cancelled && !error) {
            completion(std::nullopt, NetContentContext::defaultMessage, false, NetError::posix(ECANCELED));
        } else {
            completion(std::move(data), context, isComplete, error);
        }
    });
}

void NetConnectionCore::completeEverythingLocked(NetError error) {
    // Oldest first: what the I/O thread held came off the front of the lists.
    for (auto& pending : inflight_)
        postSendCompletionLocked(std::move(pending.completion), error);
    for (auto& pending : sends_)
        postSendCompletionLocked(std::move(pending.completion), error);
    inflight_.clear();
    sends_.clear();
    if (reading_)
        postReceiveLocked(std::move(*reading_), std::nullopt, NetContentContext::defaultMessage, false,
                          error);
    reading_.reset();
    for (auto& pending : receives_)
        postReceiveLocked(std::move(pending), std::nullopt, NetContentContext::defaultMessage, false, error);
    receives_.clear();
}

// A send or receive issued after cancel() completes with ECANCELED before the cancelled state,
// which its owner may take as the last callback (and go). Issued once that state was delivered,
// it is let go of uncalled, in `letGo`, for the caller to release off the lock.
void NetConnectionCore::completeAfterCancelLocked(std::function<void()> complete,
                                                  std::function<void()>& letGo) {
    if (cancelledDelivered_) {
        letGo = std::move(complete);
    } else if (cancelledPosted_) {
        beforeCancelled_.push_back(std::move(complete));
    } else {
        postLocked(std::move(complete)); // the cancelled state is posted after it
    }
}

void NetConnectionCore::postCancelledLocked() {
    if (cancelledPosted_) return;
    cancelledPosted_ = true;
    completeEverythingLocked(NetError::posix(ECANCELED));
    postStateLocked(State::cancelled());
}

void NetConnectionCore::wakeLocked() {
    if (!ioRunning_ || wakePending_) return;
    wakePending_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
}

} // namespace lumivane
