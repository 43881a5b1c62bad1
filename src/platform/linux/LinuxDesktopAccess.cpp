#include "platform/linux/LinuxDesktopAccess.h"

#include "platform/MainThread.h"
#include "platform/SessionBackend.h"
#include "platform/linux/XAccessChecks.h"
#include "platform/linux/XDisplayAccess.h"

#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

namespace lumivane {

namespace {

using Report = DesktopAccessReport;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

struct XConnection {
    xcb_connection_t* c = nullptr;
    int screen = 0;
    XConnection() { c = connectXDisplay({}, &screen); }
    ~XConnection() {
        if (c) xcb_disconnect(c);
    }
    bool ok() const { return c && !xcb_connection_has_error(c); }
};

void checkDisplay(Report& report) {
    if (currentSessionBackend() == SessionBackend::gnomeWayland) {
        // The compositor's screen cast shows the screen and takes the input.
        report.displayName = environment("WAYLAND_DISPLAY");
        return;
    }
    report.displayName = environment("DISPLAY");
    if (report.displayName.empty()) {
        const bool wayland =
            !environment("WAYLAND_DISPLAY").empty() || environment("XDG_SESSION_TYPE") == "wayland";
        report.display = wayland ? Report::Display::waylandWithoutX : Report::Display::noDisplay;
        report.input = Report::Input::needsDisplay;
        return;
    }
    XConnection x;
    if (!x.ok()) {
        report.display = Report::Display::refused;
        report.input = Report::Input::needsDisplay;
        return;
    }
    report.display =
        XAccessChecks::canReadPixel(x.c, x.screen) ? Report::Display::readable : Report::Display::unreadable;
    report.input = XAccessChecks::hasXTest(x.c) ? Report::Input::accepted : Report::Input::xtestMissing;
}

constexpr auto kBound = std::chrono::milliseconds(500);

// A connection to the default server, never starting one; a server that does not answer within
// the bound counts as unreachable. On the access's queue.
bool askSoundServer() {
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

} // namespace

struct LinuxDesktopAccess::SoundAnswers {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<bool> answer;
    bool asking = false;
    // Main thread only: what the last check said, and who hears of a different answer.
    std::optional<bool> said;
    ObserverList observers;
};

LinuxDesktopAccess::LinuxDesktopAccess()
    : sound_(std::make_shared<SoundAnswers>()),
      queue_(std::make_unique<SerialQueue>("lumivane.sound-check")) {}

LinuxDesktopAccess::~LinuxDesktopAccess() = default;

DesktopAccessReport LinuxDesktopAccess::check() {
    Report report;
    checkDisplay(report);
    report.sound = soundServerAnswers() ? Report::Sound::reachable : Report::Sound::unreachable;
    return report;
}

DesktopAccess::Subscription LinuxDesktopAccess::observeChanges(std::function<void()> changed) {
    return sound_->observers.add(std::move(changed));
}

bool LinuxDesktopAccess::soundServerAnswers() {
    std::unique_lock lock(sound_->mutex);
    if (!sound_->asking) {
        sound_->asking = true;
        queue_->async([sound = sound_] {
            const bool answers = askSoundServer();
            {
                std::lock_guard done(sound->mutex);
                sound->answer = answers;
                sound->asking = false;
            }
            sound->answered.notify_all();
            runOnMain([weak = std::weak_ptr<SoundAnswers>(sound), answers] {
                auto held = weak.lock();
                if (held && held->said && *held->said != answers) held->observers.notify();
            });
        });
    }
    // Only the first check of a run has no answer to give yet.
    if (!sound_->answer)
        sound_->answered.wait_for(lock, 2 * kBound, [this] { return sound_->answer.has_value(); });
    const bool answer = sound_->answer.value_or(false);
    sound_->said = answer;
    return answer;
}

} // namespace lumivane
