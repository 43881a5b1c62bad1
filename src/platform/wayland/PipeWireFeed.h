#pragma once
#include "platform/CaptureStreamCore.h"
#include "platform/wayland/PipeWireScreenCapture.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace lumivane {

// What a capture over a stream the compositor or the desktop portal hands out shares with the
// D-Bus signals that start and end that stream: they arrive on the main thread, while the capture
// may be stopped (and destroyed) on any. The capture's end is reported once, whoever sees it first.
struct PipeWireFeed {
    PipeWireFeed(const ScreenCaptureConfiguration& c, ScreenCaptureOutput o)
        : configuration(c), output(std::move(o)), own(output, c.style) {}
    virtual ~PipeWireFeed() = default;

    std::mutex mutex;
    bool stopped = false;
    std::unique_ptr<PipeWireScreenCaptureStream> pipewire;
    std::atomic<bool> reported{false};
    const ScreenCaptureConfiguration configuration;
    const ScreenCaptureOutput output;
    CaptureDelivery own; // the statuses while no PipeWire stream runs
    // Hears the stream's cursor metadata, on PipeWire's thread; set before a stream is read.
    std::function<void(const PipeWireCursor&)> onCursor;

    // Under `mutex`: reads `stream` from now on, its cursor metadata going to onCursor; a stream
    // that cannot start ends the capture with its reason.
    void read(std::unique_ptr<PipeWireScreenCaptureStream> stream);

    // The output a PipeWire stream of this feed is given: its error goes on only if nothing was
    // reported yet.
    static ScreenCaptureOutput streamOutput(const std::shared_ptr<PipeWireFeed>& feed);
    // Ends the capture with `error` through the feed's own statuses, unless it was reported.
    void reportOnce(const std::string& error);
    // The stream ended from outside: unless the capture was stopped, `first` runs, the stream stops
    // and the capture ends with the reason, never as a frozen picture.
    static void end(const std::shared_ptr<PipeWireFeed>& feed, const std::string& reason,
                    const std::function<void()>& first = {});
    // The capture's owner stops it: unless it was stopped already or never started, `first` runs,
    // the stream stops (or the feed's own statuses end) and the last picture handed out is waited
    // for. False when there was nothing to stop.
    bool stop(bool started, const std::function<void()>& first = {});
    ScreenCaptureStream::Counters counters();
};

} // namespace lumivane
