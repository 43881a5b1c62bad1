#include "platform/wayland/PipeWireFeed.h"

namespace lumivane {

ScreenCaptureOutput PipeWireFeed::streamOutput(const std::shared_ptr<PipeWireFeed>& feed) {
    auto output = feed->output;
    std::weak_ptr<PipeWireFeed> weak = feed;
    output.onStopWithError = [weak](const std::string& error) {
        auto f = weak.lock();
        if (f && !f->reported.exchange(true) && f->output.onStopWithError) f->output.onStopWithError(error);
    };
    return output;
}

void PipeWireFeed::read(std::unique_ptr<PipeWireScreenCaptureStream> stream) {
    if (onCursor) stream->setCursorHandler(onCursor);
    std::string error;
    if (!stream->start(error)) {
        reportOnce(error);
        return;
    }
    pipewire = std::move(stream);
}

void PipeWireFeed::reportOnce(const std::string& error) {
    if (!reported.exchange(true)) own.stopped(error);
}

void PipeWireFeed::end(const std::shared_ptr<PipeWireFeed>& feed, const std::string& reason,
                       const std::function<void()>& first) {
    std::unique_ptr<PipeWireScreenCaptureStream> pipewire;
    {
        std::lock_guard lock(feed->mutex);
        if (feed->stopped) return;
        pipewire = std::move(feed->pipewire);
    }
    if (first) first();
    if (pipewire) pipewire->stop();
    if (feed->reported.exchange(true)) return;
    if (pipewire) {
        if (feed->output.onStopWithError) feed->output.onStopWithError(reason);
    } else {
        feed->own.stopped(reason);
    }
}

bool PipeWireFeed::stop(bool started, const std::function<void()>& first) {
    std::unique_ptr<PipeWireScreenCaptureStream> stream;
    {
        std::lock_guard lock(mutex);
        if (stopped) return false;
        stopped = true;
        stream = std::move(pipewire);
    }
    if (!started) return false;
    if (first) first();
    if (stream)
        stream->stop();
    else if (!reported)
        own.stopped();
    own.drain();
    return true;
}

ScreenCaptureStream::Counters PipeWireFeed::counters() {
    std::lock_guard lock(mutex);
    return pipewire ? pipewire->counters() : own.counters();
}

} // namespace lumivane
