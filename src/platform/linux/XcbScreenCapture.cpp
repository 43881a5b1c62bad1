#include "platform/linux/XcbScreenCapture.h"

#include "platform/CaptureReadGate.h"
#include "platform/CaptureReadTiming.h"
#include "platform/Clock.h"
#include "platform/linux/ChangedArea.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace lumivane {

namespace {
bool samePlace(const XcbCursorPicture& a, const XcbCursorPicture& b) {
    return a.x == b.x && a.y == b.y && a.serial == b.serial;
}
} // namespace

std::unique_ptr<ScreenCaptureStream>
XcbScreenCapture::makeStream(const ScreenCaptureConfiguration& configuration, ScreenCaptureOutput output) {
    return std::make_unique<XcbScreenCaptureStream>(configuration, std::move(output));
}

XcbScreenCaptureStream::XcbScreenCaptureStream(const ScreenCaptureConfiguration& configuration,
                                               ScreenCaptureOutput output)
    : configuration_(configuration), delivery_(std::move(output), configuration.style) {}

XcbScreenCaptureStream::~XcbScreenCaptureStream() {
    stop();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool XcbScreenCaptureStream::start(std::string& error) {
    if (running_ || stopped_) {
        error = "the stream was already started";
        return false;
    }
    if (configuration_.width < 2 || configuration_.height < 2 || configuration_.width % 2 ||
        configuration_.height % 2) {
        error = "the capture size must be even and at least 2 x 2";
        return false;
    }
    reader_ = XcbScreenReader::open(configuration_.display, error);
    if (!reader_) return false;
    converter_ = std::make_unique<ScreenConverter>(reader_->width(), reader_->height(), configuration_.width,
                                                   configuration_.height, configuration_.pixelFormat,
                                                   configuration_.scalesToFit);
    pool_ = CapturePicturePool::make(configuration_.width, configuration_.height, configuration_.pixelFormat,
                                     configuration_.queueDepth);
    if (!converter_->valid() || !pool_) {
        error = "cannot convert the screen to the stream's size";
        return false;
    }
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        error = "no event descriptor for the capture thread";
        return false;
    }
    if (configuration_.readGate) configuration_.readGate->onOpen([this] { wake(); });
    running_ = true;
    delivery_.started();
    convertThread_ = std::thread([this] { convertLoop(); });
    captureThread_ = std::thread([this] { captureLoop(); });
    return true;
}

void XcbScreenCaptureStream::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopCalled_) return;
        stopCalled_ = true;
        stopped_ = true;
    }
    if (configuration_.readGate) configuration_.readGate->onOpen(nullptr);
    changed_.notify_all();
    wake();
    if (captureThread_.joinable()) captureThread_.join();
    if (convertThread_.joinable()) convertThread_.join();
    if (running_) delivery_.stopped();
    delivery_.drain();
}

void XcbScreenCaptureStream::captureLoop() {
    pthread_setname_np(pthread_self(), "Lumivane grab"); // 15 bytes at most, or no name is set
    using std::chrono::nanoseconds;
    const auto interval = std::max(configuration_.minimumFrameInterval, nanoseconds(1'000'000));
    const auto& clock = Clock::system();
    CaptureReadTiming timing(interval);
    auto nextLook = clock.uptime();
    std::string error;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopped_) break;
        }
        const bool notices = reader_->takeNotices();
        const bool damaged = reader_->damaged();
        if (reader_->broken()) {
            error = "the X connection broke";
            break;
        }
        auto now = clock.uptime();
        // Damage left from a read that found no free picture counts as noticed now.
        if (notices || (damaged && !timing.readAt())) timing.noticed(now);
        // The pointer is looked at (and idle reported) once per interval; a drawing is read once it
        // has settled, as soon as the interval since the last read allows and the conversion
        // thread can take it.
        auto readAt = damaged ? timing.readAt() : std::nullopt;
        // Read so that the picture is ready when it is wanted, not long before.
        if (readAt && configuration_.readGate)
            readAt = std::max(*readAt, configuration_.readGate->wantedAt() - nanoseconds(readAndConvertNs_));
        auto due = nextLook;
        if (readAt && canRead()) due = std::min(due, *readAt);
        if (due > now) {
            waitForWork(due);
            continue;
        }
        bool read = false;
        if (!tick(error, readAt && *readAt <= now, timing.firstNotice(), read)) break;
        now = clock.uptime();
        nextLook = now + interval;
        // A drawing that found no free picture waits an interval, as one that was read does.
        if (read)
            timing.didRead(now);
        else if (readAt && *readAt <= now)
            timing.skipped(now);
    }
    std::unique_lock lock(mutex_);
    // A broken connection ends the stream by itself; the conversion thread finishes its job first.
    const bool byItself = !stopped_;
    stopped_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return convertEnded_; });
    lock.unlock();
    if (byItself) delivery_.stopped(error.empty() ? "the capture stopped" : error);
}

bool XcbScreenCaptureStream::canRead() {
    std::lock_guard lock(mutex_);
    return !slotBusy_[nextSlot_] && !job_;
}

void XcbScreenCaptureStream::waitForWork(std::chrono::nanoseconds until) {
    const auto left = std::max(until - Clock::system().uptime(), std::chrono::nanoseconds(0));
    const timespec timeout{time_t(left.count() / 1'000'000'000), long(left.count() % 1'000'000'000)};
    pollfd fds[2] = {{reader_->fileDescriptor(), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::ppoll(fds, 2, &timeout, nullptr) > 0 && (fds[1].revents & POLLIN)) {
        uint64_t count = 0;
        [[maybe_unused]] const auto got = ::read(wakeFd_, &count, sizeof count);
    }
}

void XcbScreenCaptureStream::wake() {
    if (wakeFd_ < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] const auto wrote = ::write(wakeFd_, &one, sizeof one);
}

bool XcbScreenCaptureStream::tick(std::string& error, bool drawingDue,
                                  std::optional<std::chrono::nanoseconds> noticed, bool& read) {
    std::optional<XcbCursorPicture> cursor;
    if (configuration_.showsCursor) {
        XcbCursorPicture picture;
        if (reader_->cursor(picture)) cursor = std::move(picture);
    }
    const bool cursorMoved =
        cursor.has_value() != lastCursor_.has_value() || (cursor && !samePlace(*cursor, *lastCursor_));
    if (!(drawingDue && reader_->damaged()) && !cursorMoved) {
        if (reader_->broken()) {
            error = "the X connection broke";
            return false;
        }
        delivery_.idle();
        return true;
    }
    const int slot = nextSlot_;
    {
        std::lock_guard lock(mutex_);
        // The conversion thread is still on this slot or on an earlier job: this look is skipped.
        if (slotBusy_[slot] || job_) {
            delivery_.skipped();
            return true;
        }
    }
    auto picture = pool_->acquire();
    if (!picture) {
        delivery_.skipped();
        return true;
    }
    const auto captureTime = Clock::system().uptime();
    std::vector<ScreenRect> changed;
    read = true;
    if (!reader_->read(slot, changed, error)) return !reader_->broken();
    // The conversion thread draws the pointer into the slot.
    if (cursor) reader_->drewOver(slot, {cursor->x, cursor->y, cursor->width, cursor->height});
    Job job{slot, nullptr, captureTime, {}, cursor};
    job.stages.noticed = noticed ? std::min(*noticed, captureTime) : captureTime;
    job.stages.read = Clock::system().uptime();
    planConversion(picture.get(), std::move(changed), cursor, job);
    job.picture = std::move(picture);
    lastCursor_ = std::move(cursor);
    {
        std::lock_guard lock(mutex_);
        slotBusy_[slot] = true;
        job_ = std::move(job);
    }
    changed_.notify_all();
    nextSlot_ = (slot + 1) % XcbScreenReader::kSlots;
    return true;
}

void XcbScreenCaptureStream::planConversion(const AVFrame* picture, std::vector<ScreenRect> changed,
                                            const std::optional<XcbCursorPicture>& cursor, Job& job) {
    constexpr size_t kKeptReads = 16;
    // The pointer drawn into the last picture and the one drawn into this one change pixels too.
    for (const auto& drawn : {lastCursor_, cursor})
        if (drawn) changed.push_back(ScreenRect{drawn->x, drawn->y, drawn->width, drawn->height});
    changes_.emplace_back(++reads_, std::move(changed));
    if (changes_.size() > kKeptReads) changes_.pop_front();

    // The read this picture was last converted from, when the changes since are all still known.
    std::optional<int64_t> since;
    {
        std::lock_guard lock(mutex_);
        auto held = pictureReads_.find(picture);
        if (held != pictureReads_.end() && held->second >= changes_.front().first - 1) since = held->second;
        pictureReads_[picture] = reads_;
    }
    job.whole = !since;
    if (!since) return;
    std::vector<ScreenRect> parts;
    for (const auto& [read, reported] : changes_)
        if (read > *since) parts.insert(parts.end(), reported.begin(), reported.end());
    job.parts = coverChangedParts(parts, reader_->width(), reader_->height());
}

void XcbScreenCaptureStream::convertLoop() {
    pthread_setname_np(pthread_self(), "Lumivane yuv"); // 15 bytes at most, or no name is set
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopped_ || job_.has_value(); });
            if (!job_) {
                convertEnded_ = true;
                changed_.notify_all();
                return;
            }
            job = std::move(*job_);
            job_.reset();
        }
        wake();
        uint8_t* pixels = reader_->pixels(job.slot);
        if (job.cursor) compositeCursor(pixels, *job.cursor);
        const bool converted =
            converter_->convert(pixels, reader_->stride(), *job.picture, job.whole ? nullptr : &job.parts);
        {
            std::lock_guard lock(mutex_);
            slotBusy_[job.slot] = false;
            if (!converted) pictureReads_.erase(job.picture.get());
        }
        wake();
        if (converted) {
            job.stages.converted = Clock::system().uptime();
            const int64_t took = (job.stages.converted - job.captureTime).count();
            const int64_t smoothed = readAndConvertNs_;
            readAndConvertNs_ = smoothed == 0 ? took : smoothed + (took - smoothed) / 8;
            VideoFrame frame;
            frame.picture = std::move(job.picture);
            frame.captureTime = job.captureTime;
            frame.stages = job.stages;
            delivery_.frame(std::move(frame));
        }
    }
}

void XcbScreenCaptureStream::compositeCursor(uint8_t* pixels, const XcbCursorPicture& cursor) const {
    const int width = reader_->width(), height = reader_->height();
    for (int row = std::max(0, -cursor.y); row < cursor.height && cursor.y + row < height; ++row) {
        auto* target =
            reinterpret_cast<uint32_t*>(pixels + size_t(cursor.y + row) * size_t(reader_->stride()));
        for (int column = std::max(0, -cursor.x); column < cursor.width && cursor.x + column < width;
             ++column) {
            const uint32_t source = cursor.pixels[size_t(row) * size_t(cursor.width) + size_t(column)];
            const uint32_t alpha = source >> 24;
            if (alpha == 0) continue;
            uint32_t& pixel = target[cursor.x + column];
            // Premultiplied "over", channel by channel.
            uint32_t out = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const uint32_t s = (source >> shift) & 0xFF, d = (pixel >> shift) & 0xFF;
                out |= std::min<uint32_t>(255, s + d * (255 - alpha) / 255) << shift;
            }
            pixel = out;
        }
    }
}

} // namespace lumivane
