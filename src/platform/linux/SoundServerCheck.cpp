#include "platform/linux/SoundServerCheck.h"

#include "platform/MainThread.h"
#include "platform/SerialQueue.h"

#include <pulse/context.h>
#include <pulse/mainloop.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace lumivane {

namespace {

using Sound = DesktopAccessReport::Sound;

constexpr auto kBound = std::chrono::milliseconds(500);
// How long the first check of a run waits for its answer on the main thread: a server that is
// there answers well within it; one that is not counts as unreachable until its answer comes.
constexpr auto kFirstAnswerWait = std::chrono::milliseconds(300);
// Between tries at a socket whose queue of connections is full.
constexpr auto kRetryAfter = std::chrono::milliseconds(20);

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A connection to the default server, never starting one; a server that does not answer within
// the bound counts as unreachable.
bool pulseServerAnswers() {
    std::unique_ptr<pa_mainloop, decltype(&pa_mainloop_free)> loop(pa_mainloop_new(), &pa_mainloop_free);
    if (!loop) return false;
    std::unique_ptr<pa_context, decltype(&pa_context_unref)> context(
        pa_context_new(pa_mainloop_get_api(loop.get()), "Lumivane"), &pa_context_unref);
    if (!context) return false;
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    bool ready = false;
    while (std::chrono::steady_clock::now() < deadline) {
        const pa_context_state_t state = pa_context_get_state(context.get());
        if (state == PA_CONTEXT_READY) {
            ready = true;
            break;
        }
        if (!PA_CONTEXT_IS_GOOD(state)) break;
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            deadline - std::chrono::steady_clock::now());
        if (pa_mainloop_prepare(loop.get(), static_cast<int>(std::max<int64_t>(left.count(), 0))) < 0 ||
            pa_mainloop_poll(loop.get()) < 0 || pa_mainloop_dispatch(loop.get()) < 0)
            break;
    }
    pa_context_disconnect(context.get());
    return ready;
}

// PipeWire's own socket, where its clients find it: $PIPEWIRE_REMOTE (a bare name, or a path)
// in $PIPEWIRE_RUNTIME_DIR, else $XDG_RUNTIME_DIR, "pipewire-0" by default. A socket file its
// daemon left behind takes no connection.
bool pipeWireAnswers() {
    std::string name = environment("PIPEWIRE_REMOTE");
    if (name.empty()) name = "pipewire-0";
    std::string path = name;
    if (name.front() != '/') {
        std::string dir = environment("PIPEWIRE_RUNTIME_DIR");
        if (dir.empty()) dir = environment("XDG_RUNTIME_DIR");
        if (dir.empty()) return false;
        path = dir + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Never a blocking connect: a daemon that no longer accepts lets its queue fill, and a
    // blocking connect then waits for as long as the daemon lives.
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return false;
        const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        const int error = result == 0 ? 0 : errno;
        ::close(fd);
        if (result == 0) return true;
        if (error != EAGAIN || std::chrono::steady_clock::now() + kRetryAfter > deadline) return false;
        std::this_thread::sleep_for(kRetryAfter);
    }
}

// One queue asks for every check, for the life of the process: a check may end with the
// program's statics, and no queue is taken down then under a thread still asking.
SerialQueue& askingQueue() {
    static auto* queue = new SerialQueue("lumivane.sound-check");
    return *queue;
}

} // namespace

struct SoundServerCheck::Answers {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<Sound> answer;
    bool asking = false;
    // Main thread only: what the last answer() said, and who hears of a different one.
    std::optional<Sound> said;
    ObserverList observers;
};

SoundServerCheck::SoundServerCheck() : answers_(std::make_shared<Answers>()) {}

SoundServerCheck::~SoundServerCheck() = default;

Sound SoundServerCheck::askNow() {
    if (pulseServerAnswers()) return Sound::reachable;
    return pipeWireAnswers() ? Sound::pipeWireWithoutPulse : Sound::unreachable;
}

ObserverList::Subscription SoundServerCheck::observeChanges(std::function<void()> changed) {
    return answers_->observers.add(std::move(changed));
}

Sound SoundServerCheck::answer() {
    std::unique_lock lock(answers_->mutex);
    if (!answers_->asking) {
        answers_->asking = true;
        askingQueue().async([answers = answers_] {
            const Sound sound = askNow();
            {
                std::lock_guard done(answers->mutex);
                answers->answer = sound;
                answers->asking = false;
            }
            answers->answered.notify_all();
            runOnMain([weak = std::weak_ptr<Answers>(answers), sound] {
                auto held = weak.lock();
                if (held && held->said && *held->said != sound) held->observers.notify();
            });
        });
    }
    // Only the first answer of a run has nothing to give yet.
    if (!answers_->answer)
        answers_->answered.wait_for(lock, kFirstAnswerWait, [this] { return answers_->answer.has_value(); });
    const Sound sound = answers_->answer.value_or(Sound::unreachable);
    answers_->said = sound;
    return sound;
}

} // namespace lumivane
