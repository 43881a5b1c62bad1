#include "platform/linux/PulseOutputMuteControl.h"

#include "platform/MainThread.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <atomic>
#include <chrono>
#include <future>

namespace lumivane {

struct PulseOutputMuteControl::Shared {
    // Made on the queue at first use; loopMutex guards making it against the destructor's wake.
    std::mutex loopMutex;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::mutex watcherMutex;
    std::function<void()> watcher;
    // The control is going away: requests still queued give up at once, and one waiting for the
    // server stops waiting.
    std::atomic<bool> closing{false};
};

namespace {

using Shared = PulseOutputMuteControl::Shared;

// Held while talking to the context: the main loop's thread runs the callbacks.
class PulseLoopLock {
public:
    explicit PulseLoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~PulseLoopLock() { pa_threaded_mainloop_unlock(loop_); }
    PulseLoopLock(const PulseLoopLock&) = delete;
    PulseLoopLock& operator=(const PulseLoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

void signalPulseLoop(pa_context*, void* userdata) {
    pa_threaded_mainloop_signal(static_cast<Shared*>(userdata)->loop, 0);
}

void serverChanged(pa_context*, pa_subscription_event_type_t type, uint32_t, void* userdata) {
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SERVER) return;
    auto* shared = static_cast<Shared*>(userdata);
    std::function<void()> watcher;
    {
        std::lock_guard lock(shared->watcherMutex);
        watcher = shared->watcher;
    }
    if (watcher) runOnMain(std::move(watcher));
}

void dropContext(Shared& shared) {
    if (!shared.context) return;
    pa_context_set_state_callback(shared.context, nullptr, nullptr);
    pa_context_set_subscribe_callback(shared.context, nullptr, nullptr);
    pa_context_disconnect(shared.context);
    pa_context_unref(shared.context);
    shared.context = nullptr;
}

struct ConnectDeadline {
    Shared* shared;
    bool passed = false;
};

void connectDeadlinePassed(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
    auto* deadline = static_cast<ConnectDeadline*>(userdata);
    deadline->passed = true;
    pa_threaded_mainloop_signal(deadline->shared->loop, 0);
}

// On the queue: a ready context, made afresh when there is none or the server went away.
bool contextReady(Shared& shared) {
    if (shared.closing) return false;
    if (!shared.loop) {
        std::lock_guard made(shared.loopMutex);
        shared.loop = pa_threaded_mainloop_new();
        if (!shared.loop) return false;
        if (pa_threaded_mainloop_start(shared.loop) < 0) {
            pa_threaded_mainloop_free(shared.loop);
            shared.loop = nullptr;
            return false;
        }
    }
    PulseLoopLock lock(shared.loop);
    if (shared.context && pa_context_get_state(shared.context) == PA_CONTEXT_READY) return true;
    dropContext(shared);
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(shared.loop);
    shared.context = pa_context_new(api, "Lumivane");
    if (!shared.context) return false;
    pa_context_set_state_callback(shared.context, signalPulseLoop, &shared);
    if (pa_context_connect(shared.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        dropContext(shared);
        return false;
    }
    ConnectDeadline deadline{&shared};
    timeval at{};
    pa_timeval_add(pa_gettimeofday(&at),
                   pa_usec_t(PulseOutputMuteControl::kConnectTimeoutMs) * PA_USEC_PER_MSEC);
    pa_time_event* timer = api->time_new(api, &at, connectDeadlinePassed, &deadline);
    pa_context_state_t state;
    while ((state = pa_context_get_state(shared.context)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state) &&
           !deadline.passed && !shared.closing)
        pa_threaded_mainloop_wait(shared.loop);
    api->time_free(timer);
    if (state != PA_CONTEXT_READY) {
        dropContext(shared);
        return false;
    }
    pa_context_set_subscribe_callback(shared.context, serverChanged, &shared);
    if (pa_operation* op =
            pa_context_subscribe(shared.context, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr))
        pa_operation_unref(op);
    return true;
}

// Waits, with the loop locked, until the operation ends (or is cancelled with its context), or
// the control goes away: then the operation is cancelled and its answer never comes.
void finishOperation(Shared& shared, pa_operation* op) {
    if (!op) return;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && !shared.closing)
        pa_threaded_mainloop_wait(shared.loop);
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
    pa_operation_unref(op);
}

struct SinkQuery {
    Shared* shared;
    std::optional<OutputMuteControl::Output> found;
};

void sinkAnswered(pa_context*, const pa_sink_info* info, int, void* userdata) {
    auto* query = static_cast<SinkQuery*>(userdata);
    if (info && info->name && *info->name)
        query->found =
            OutputMuteControl::Output{info->name, (info->flags & PA_SINK_HW_MUTE_CTRL) != 0, info->mute != 0};
    pa_threaded_mainloop_signal(query->shared->loop, 0);
}

struct ServerQuery {
    Shared* shared;
    std::string defaultSink;
};

void serverAnswered(pa_context*, const pa_server_info* info, void* userdata) {
    auto* query = static_cast<ServerQuery*>(userdata);
    if (info && info->default_sink_name) query->defaultSink = info->default_sink_name;
    pa_threaded_mainloop_signal(query->shared->loop, 0);
}

std::optional<OutputMuteControl::Output> sinkNamed(Shared& shared, const std::string& name) {
    SinkQuery query{&shared, std::nullopt};
    finishOperation(shared,
                    pa_context_get_sink_info_by_name(shared.context, name.c_str(), sinkAnswered, &query));
    return query.found;
}

struct MuteWritten {
    Shared* shared;
    bool ok = false;
};

void writeAnswered(pa_context*, int success, void* userdata) {
    auto* written = static_cast<MuteWritten*>(userdata);
    written->ok = success != 0;
    pa_threaded_mainloop_signal(written->shared->loop, 0);
}

} // namespace

PulseOutputMuteControl::PulseOutputMuteControl() : shared_(std::make_shared<Shared>()) {}

PulseOutputMuteControl::~PulseOutputMuteControl() {
    // Nothing more is asked of a server that may not answer: the queue ends at once.
    shared_->closing = true;
    {
        std::lock_guard made(shared_->loopMutex);
        if (shared_->loop) {
            PulseLoopLock lock(shared_->loop);
            pa_threaded_mainloop_signal(shared_->loop, 0);
        }
    }
    queue_.sync([] {});
    if (!shared_->loop) return;
    {
        PulseLoopLock lock(shared_->loop);
        dropContext(*shared_);
    }
    pa_threaded_mainloop_stop(shared_->loop);
    pa_threaded_mainloop_free(shared_->loop);
}

void PulseOutputMuteControl::serverAnswers(std::function<void(bool)> done) {
    queue_.async([shared = shared_, done = std::move(done)] {
        const bool ready = contextReady(*shared);
        runOnMain([done, ready] { done(ready); });
    });
}

void PulseOutputMuteControl::defaultOutput(OutputDone done) {
    queue_.async([shared = shared_, done = std::move(done)] {
        std::optional<Output> found;
        if (contextReady(*shared)) {
            PulseLoopLock lock(shared->loop);
            ServerQuery server{shared.get(), {}};
            finishOperation(*shared, pa_context_get_server_info(shared->context, serverAnswered, &server));
            if (!server.defaultSink.empty()) found = sinkNamed(*shared, server.defaultSink);
        }
        runOnMain([done, found] { done(found); });
    });
}

void PulseOutputMuteControl::output(const std::string& name, OutputDone done) {
    queue_.async([shared = shared_, name, done = std::move(done)] {
        std::optional<Output> found;
        if (contextReady(*shared)) {
            PulseLoopLock lock(shared->loop);
            found = sinkNamed(*shared, name);
        }
        runOnMain([done, found] { done(found); });
    });
}

void PulseOutputMuteControl::setMuted(const std::string& name, bool muted, SetDone done) {
    queue_.async([shared = shared_, name, muted, done = std::move(done)] {
        std::optional<std::string> error = std::string(kNoServer);
        if (contextReady(*shared)) {
            PulseLoopLock lock(shared->loop);
            MuteWritten written{shared.get()};
            finishOperation(*shared,
                            pa_context_set_sink_mute_by_name(shared->context, name.c_str(), muted ? 1 : 0,
                                                             writeAnswered, &written));
            if (written.ok)
                error.reset();
            else
                error = pa_strerror(pa_context_errno(shared->context));
        }
        runOnMain([done, error] { done(error); });
    });
}

void PulseOutputMuteControl::watchDefault(std::function<void()> changed) {
    const bool watching = bool(changed);
    {
        std::lock_guard lock(shared_->watcherMutex);
        shared_->watcher = std::move(changed);
    }
    // Subscribing is part of connecting.
    if (watching) queue_.async([shared = shared_] { contextReady(*shared); });
}

void PulseOutputMuteControl::flush() {
    // A server that takes the connection and never answers holds the queue: the quit waits for it
    // no longer than for one connection.
    auto reached = std::make_shared<std::promise<void>>();
    auto done = reached->get_future();
    queue_.async([reached] { reached->set_value(); });
    done.wait_for(std::chrono::milliseconds(kConnectTimeoutMs));
}

} // namespace lumivane
