#include "session/KGDisplayArrangement.h"

#include "platform/MainThread.h"
#include "platform/StoppableSleep.h"
#include "platform/UnifiedLog.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace lumivane {

using namespace std::chrono_literals;

namespace {

int32_t roundedToInt32(double value) {
    double r = std::round(value);
    if (!(r >= std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

int32_t saturatedSum(int32_t a, int32_t b) {
    int64_t s = int64_t{a} + b;
    if (s < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (s > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(s);
}

template <class... Args> void logLine(const char* format, Args... args) {
    char line[512];
    std::snprintf(line, sizeof line, format, args...);
    logPlain(line);
}

} // namespace

KGDisplayArranger::KGDisplayArranger(std::shared_ptr<DisplaySystem> displays, Clock& clock)
    : displays_(std::move(displays)), clock_(clock) {}

QCoro::Task<bool>
KGDisplayArranger::configureExtendedDesktop(DisplayID virtualDisplay,
                                            std::optional<SavedExtendedDisplayArrangement> saved) {
    const Nanos deadline = clock_.uptime() + 2s;
    for (;;) {
        DisplayError begun = display_error::success;
        auto config = displays_->beginConfiguration(&begun);
        if (!config) co_return false;
        [&] {
            const DisplayID main = displays_->mainDisplay();
            const DisplayRect mainBounds = displays_->bounds(main);
            DisplayError mainDetach = config->configureMirror(main, kNullDirectDisplay);
            DisplayError virtualDetach = config->configureMirror(virtualDisplay, kNullDirectDisplay);
            if (mainDetach != display_error::success || virtualDetach != display_error::success) {
                logLine("Lumivane: failed to detach mirror set for extended desktop (main=%d virtual=%d)",
                        mainDetach, virtualDetach);
                return;
            }
            DisplayError mainOrigin = config->configureOrigin(main, 0, 0);
            int32_t x = roundedToInt32(mainBounds.maxX() - mainBounds.minX());
            int32_t y = 0;
            if (saved && saved->relativeToMain) {
                x = saturatedSum(roundedToInt32(mainBounds.x), saved->x);
                y = saturatedSum(roundedToInt32(mainBounds.y), saved->y);
            } else if (saved) {
                x = saved->x;
                y = saved->y;
            }
            DisplayError virtualOrigin = config->configureOrigin(virtualDisplay, x, y);
            if (mainOrigin != display_error::success || virtualOrigin != display_error::success) {
                logLine("Lumivane: failed to position displays for extended desktop (main=%d virtual=%u "
                        "targetX=%d "
                        "targetY=%d result=%d)",
                        mainOrigin, virtualDisplay, x, y, virtualOrigin);
                return;
            }
            DisplayError completed = config->complete(DisplayConfigureOption::forSession);
            if (completed == display_error::success) {
                config.reset();
                return;
            }
            logLine("Lumivane: CGCompleteDisplayConfiguration failed while forcing extended desktop for %u "
                    "(result=%d)",
                    virtualDisplay, completed);
        }();
        if (!config) co_return true; // completed
        co_await sleepOn(clock_, 100ms);
        config->cancel();
        if (clock_.uptime() >= deadline) co_return !displays_->isInMirrorSet(virtualDisplay);
    }
}

QCoro::Task<bool> KGDisplayArranger::configureDesktopMirror(DisplayID virtualDisplay) {
    const Nanos deadline = clock_.uptime() + 2s;
    while (clock_.uptime() < deadline) {
        DisplayError begun = display_error::success;
        auto config = displays_->beginConfiguration(&begun);
        if (!config) co_return false;
        if (config->configureMirror(virtualDisplay, displays_->mainDisplay()) == display_error::success &&
            config->complete(DisplayConfigureOption::forSession) == display_error::success)
            co_return true;
        co_await sleepOn(clock_, 100ms);
        config->cancel();
    }
    co_return false;
}

QCoro::Task<> KGDisplayArranger::runExtendedDesktopRecovery(KGDisplayArranger arranger,
                                                            KGDisplaySessionHostRef host, DisplayID display,
                                                            std::stop_token stop) {
    for (int attempt = 1; attempt <= kRecoveryAttempts; ++attempt) {
        co_await sleepOn(arranger.clock_, 500ms, stop);
        if (stop.stop_requested()) co_return;
        KGDisplaySessionHost* session = host();
        if (!session || session->captureSource() != KGDisplayCaptureSource::extendedDesktop ||
            session->virtualDisplayID() != display || !session->hasActiveProfile())
            co_return;
        const bool configured =
            co_await arranger.configureExtendedDesktop(display, session->savedExtendedArrangement());
        // The attempt let the main loop run: the session may be gone now.
        session = host();
        if (!session) co_return;
        const std::string state = session->describeDisplayState(display);
        session->setDisplayStateText(state);
        logLine("Lumivane: extended desktop recovery attempt %d for %u configured=%d state=%s", attempt,
                display, configured ? 1 : 0, state.c_str());
        if (configured) co_return;
    }
}

QCoro::Task<> KGDisplayArranger::runDesktopMirrorRecovery(KGDisplayArranger arranger,
                                                          KGDisplaySessionHostRef host, DisplayID display,
                                                          std::stop_token stop) {
    for (int attempt = 1; attempt <= kRecoveryAttempts; ++attempt) {
        co_await sleepOn(arranger.clock_, 500ms, stop);
        if (stop.stop_requested()) co_return;
        KGDisplaySessionHost* session = host();
        if (!session || session->captureSource() != KGDisplayCaptureSource::desktopMirror ||
            session->virtualDisplayID() != display || !session->hasActiveProfile())
            co_return;
        if (arranger.displays_->isInMirrorSet(display)) {
            session->setDisplayStateText(session->describeDisplayState(display));
            co_return;
        }
        const bool configured = co_await arranger.configureDesktopMirror(display);
        // The attempt let the main loop run: the session may be gone now.
        session = host();
        if (!session) co_return;
        const std::string state = session->describeDisplayState(display);
        session->setDisplayStateText(state);
        logLine("Lumivane: desktop mirror recovery attempt %d for %u configured=%d state=%s", attempt,
                display, configured ? 1 : 0, state.c_str());
        if (configured || arranger.displays_->isInMirrorSet(display)) co_return;
    }
}

} // namespace lumivane
