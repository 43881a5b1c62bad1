#include "platform/wayland/PipeWireScreenCapture.h"

#include "platform/CaptureReadGate.h"
#include "platform/CaptureRefusal.h"
#include "platform/Clock.h"
#include "platform/UnifiedLog.h"
#include "platform/linux/ScreenConverter.h"
#include "platform/wayland/PipeWireDamage.h"
#include "platform/wayland/PipeWirePictureBuffers.h"
#include "platform/wayland/PipeWireVideoFormat.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include <unistd.h>

namespace lumivane {
namespace {

constexpr int kMaxSide = 16384;
constexpr int kMaxDamageRects = 16;
// GNOME's compositor offers room for pictures of this side, and nothing smaller.
constexpr int kMaxCursorSide = 384;
constexpr long kQuietLookSeconds = 1;

void initPipeWireOnce() {
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

} // namespace

struct PipeWireScreenCaptureStream::Events {
    spa_hook streamListener{};
    spa_hook coreListener{};
    spa_hook registryListener{};
    pw_registry_events registry{};
    pw_stream_events stream{};
    pw_core_events core{};
};

namespace {

PipeWireScreenCaptureStream* self(void* data) {
    return static_cast<PipeWireScreenCaptureStream*>(data);
}

} // namespace

PipeWireScreenCaptureStream::PipeWireScreenCaptureStream(uint32_t node, bool fixedSize,
                                                         const ScreenCaptureConfiguration& configuration,
                                                         ScreenCaptureOutput output)
    : node_(node), fixedSize_(fixedSize), configuration_(configuration),
      delivery_(std::move(output), configuration.style), events_(std::make_unique<Events>()) {
    configuration_.width = std::clamp(configuration_.width, 2, kMaxSide);
    configuration_.height = std::clamp(configuration_.height, 2, kMaxSide);
}

PipeWireScreenCaptureStream::~PipeWireScreenCaptureStream() {
    stop();
    if (remoteFd_ >= 0) ::close(remoteFd_);
}

void PipeWireScreenCaptureStream::setRemote(int fd) {
    if (remoteFd_ >= 0) ::close(remoteFd_);
    remoteFd_ = fd;
}

bool PipeWireScreenCaptureStream::start(std::string& error) {
    if (running_ || ended_) {
        error = "the capture was already started";
        return false;
    }
    initPipeWireOnce();
    loop_ = pw_thread_loop_new("lumivane-pipewire", nullptr);
    if (!loop_) {
        error = "no PipeWire thread loop";
        return false;
    }
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
    if (!context_ || pw_thread_loop_start(loop_) < 0) {
        error = "no PipeWire context";
        stop();
        return false;
    }
    pw_thread_loop_lock(loop_);
    auto* loop = pw_thread_loop_get_loop(loop_);
    timer_ = pw_loop_add_timer(
        loop, [](void* data, uint64_t) { self(data)->onTimer(); }, this);
    gateOpened_ = pw_loop_add_event(
        loop, [](void* data, uint64_t) { self(data)->onTimer(); }, this);
    quietLook_ = pw_loop_add_timer(
        loop, [](void* data, uint64_t) { self(data)->onQuietLook(); }, this);
    firstPicture_ = pw_loop_add_timer(
        loop, [](void* data, uint64_t) { self(data)->onFirstPictureLate(); }, this);
    const bool connected = timer_ && gateOpened_ && quietLook_ && firstPicture_ && connectStream(error);
    if (connected) {
        timespec every{kQuietLookSeconds, 0};
        pw_loop_update_timer(loop, quietLook_, &every, &every, false);
    }
    if (connected) running_ = true;
    pw_thread_loop_unlock(loop_);
    if (!connected) {
        stop();
        return false;
    }
    started_ = true;
    if (configuration_.readGate)
        configuration_.readGate->onOpen(
            [this] { pw_loop_signal_event(pw_thread_loop_get_loop(loop_), gateOpened_); });
    delivery_.started();
    return true;
}

bool PipeWireScreenCaptureStream::connectStream(std::string& error) {
    const int remote = std::exchange(remoteFd_, -1);
    core_ = remote >= 0 ? pw_context_connect_fd(context_, remote, nullptr, 0)
                        : pw_context_connect(context_, nullptr, 0);
    if (!core_) {
        error = std::string(kCapturePipeWireUnanswered);
        return false;
    }
    events_->core.version = PW_VERSION_CORE_EVENTS;
    events_->core.error = [](void* data, uint32_t id, int, int, const char* message) {
        if (id == PW_ID_CORE) self(data)->onCoreError(message ? message : "no reason given");
    };
    events_->core.done = [](void* data, uint32_t id, int seq) {
        if (id == PW_ID_CORE) self(data)->onCoreDone(seq);
    };
    pw_core_add_listener(core_, &events_->coreListener, &events_->core, this);
    // A stream whose producer vanished just stops getting buffers; the node's removal says so.
    registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
    if (registry_) {
        events_->registry.version = PW_VERSION_REGISTRY_EVENTS;
        events_->registry.global_remove = [](void* data, uint32_t id) {
            if (id == self(data)->node_) self(data)->endByItself(std::string(kCaptureStreamGone));
        };
        pw_registry_add_listener(registry_, &events_->registryListener, &events_->registry, this);
    }

    stream_ = pw_stream_new(core_, "lumivane-capture",
                            pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                              PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!stream_) {
        error = "no PipeWire stream";
        return false;
    }
    events_->stream.version = PW_VERSION_STREAM_EVENTS;
    events_->stream.state_changed = [](void* data, pw_stream_state, pw_stream_state state,
                                       const char* message) { self(data)->onStateChanged(state, message); };
    events_->stream.param_changed = [](void* data, uint32_t id, const spa_pod* param) {
        if (id == SPA_PARAM_Format && param) self(data)->onFormat(param);
    };
    events_->stream.process = [](void* data) { self(data)->onProcess(); };
    events_->stream.add_buffer = [](void* data, pw_buffer* buffer) { self(data)->onAddBuffer(buffer); };
    events_->stream.remove_buffer = [](void* data, pw_buffer* buffer) { self(data)->onRemoveBuffer(buffer); };
    pw_stream_add_listener(stream_, &events_->streamListener, &events_->stream, this);

    uint8_t buffer[2048];
    auto builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const auto [offeredWidth, offeredHeight] =
        monitorSize_.value_or(std::pair{configuration_.width, configuration_.height});
    auto params = pipeWireVideoFormats(builder, offeredWidth, offeredHeight, fixedSize_, kMaxSide,
                                       configuration_.minimumFrameInterval);
    // PipeWire maps shared memory itself; DMA-BUF pictures are mapped as they come (onAddBuffer).
    const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS);
    if (pw_stream_connect(stream_, PW_DIRECTION_INPUT, node_, flags, params.data(),
                          static_cast<uint32_t>(params.size())) < 0) {
        error = "the PipeWire stream node cannot be read";
        return false;
    }
    return true;
}

void PipeWireScreenCaptureStream::onFormat(const spa_pod* format) {
    returnHeld(true);
    history_.clear();
    pictureSinceFormat_ = false;
    followFirstPicture();
    spa_video_info_raw info{};
    const auto memory = pipeWirePictureMemory(format);
    if (!memory || spa_format_video_raw_parse(format, &info) < 0 || info.size.width == 0 ||
        info.size.height == 0 || info.size.width > kMaxSide || info.size.height > kMaxSide ||
        (info.format != SPA_VIDEO_FORMAT_BGRx && info.format != SPA_VIDEO_FORMAT_BGRA)) {
        endByItself("the compositor offers no picture format this program reads");
        return;
    }
    dmaBuf_ = *memory == PipeWirePictureMemory::linearDmaBuf;
    {
        std::lock_guard lock(sizeMutex_);
        sourceWidth_ = static_cast<int>(info.size.width);
        sourceHeight_ = static_cast<int>(info.size.height);
    }
    if (onSize_) onSize_(sourceWidth_, sourceHeight_);
    // The pictures follow the producer's size when it is the one offered; mirroring scales into
    // the configured size.
    if (fixedSize_ && !monitorSize_) {
        configuration_.width = sourceWidth_;
        configuration_.height = sourceHeight_;
    }
    converter_ = std::make_unique<ScreenConverter>(sourceWidth_, sourceHeight_, configuration_.width,
                                                   configuration_.height, configuration_.pixelFormat,
                                                   configuration_.scalesToFit);
    pool_ = CapturePicturePool::make(configuration_.width, configuration_.height, configuration_.pixelFormat,
                                     configuration_.queueDepth);
    if (!converter_->valid() || !pool_) {
        endByItself("the capture's pictures cannot be made");
        return;
    }

    uint8_t buffer[1024];
    auto builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const int stride = sourceWidth_ * 4;
    const spa_pod* params[4];
    // The memory of the agreed format: memfd or plain memory, or a DMA-BUF of linear layout.
    const int dataTypes = dmaBuf_ ? 1 << SPA_DATA_DmaBuf : (1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr);
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(8, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
        SPA_POD_Int(stride * sourceHeight_), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride),
        SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int(dataTypes)));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_VideoDamage), SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(sizeof(spa_meta_region) * kMaxDamageRects, sizeof(spa_meta_region),
                                 sizeof(spa_meta_region) * kMaxDamageRects)));
    const int cursorSize = static_cast<int>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) +
                           kMaxCursorSide * kMaxCursorSide * 4;
    params[3] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
        SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(cursorSize, static_cast<int>(sizeof(spa_meta_cursor)), cursorSize)));
    pw_stream_update_params(stream_, params, 4);
}

void PipeWireScreenCaptureStream::onProcess() {
    dequeued_.clear();
    dequeuedBuffers_.clear();
    while (auto* next = pw_stream_dequeue_buffer(stream_)) {
        dequeued_.push_back(next);
        dequeuedBuffers_.push_back(next->buffer);
        // Every buffer's pointer metadata, oldest first: a buffer without a picture (the compositor
        // sends one when only the pointer changed) has it too.
        readCursor(next->buffer);
    }
    if (dequeued_.empty()) return;
    processedSinceLook_ = true;
    // Only the newest picture matters: the other buffers go straight back. Each picture holds the
    // whole screen; their damage says whether any of them changed it.
    const auto newest = newestPictureBuffer(dequeuedBuffers_, sourceWidth_, sourceHeight_);
    bool drawn = false;
    for (size_t i = 0; i < dequeued_.size(); ++i) {
        if (newest && i <= *newest &&
            pipeWireBufferHoldsPicture(dequeuedBuffers_[i], sourceWidth_, sourceHeight_))
            drawn = drawn || pipeWireBufferDrawn(dequeuedBuffers_[i]);
        if (!newest || i != *newest) pw_stream_queue_buffer(stream_, dequeued_[i]);
    }
    if (newest && !pictureSinceFormat_) {
        pictureSinceFormat_ = true;
        followFirstPicture();
    }
    if (!newest || !converter_ || !pool_) {
        // No picture came: the screen is as it was, unless one waits for its turn.
        if (newest) pw_stream_queue_buffer(stream_, dequeued_[*newest]);
        if (!held_) delivery_.idle();
        return;
    }
    auto* taken = dequeued_[*newest];
    // Nothing drawn since the picture handed on (or held for its turn): the screen is idle.
    if (!drawn && sequence_ > 0 && !held_) {
        pw_stream_queue_buffer(stream_, taken);
        delivery_.idle();
        return;
    }
    returnHeld();
    held_ = taken;
    deliverWhenDue();
}

void PipeWireScreenCaptureStream::onTimer() {
    if (held_ && stream_) deliverWhenDue();
}

void PipeWireScreenCaptureStream::onQuietLook() {
    if (!stream_ || !core_ || ended_) return;
    // Still, not stalled: the stream streams, nothing waits for its turn, and PipeWire answered
    // the last look's sync (a daemon that does not answer delivers nothing either). Anything else
    // reports nothing, and the capture's watchdog restarts a cast that stays silent.
    const bool answered = syncPending_ < 0;
    if (answered && streamState_ == PW_STREAM_STATE_STREAMING && !processedSinceLook_ && !held_)
        delivery_.idle();
    processedSinceLook_ = false;
    if (answered) syncPending_ = pw_core_sync(core_, PW_ID_CORE, 0);
}

void PipeWireScreenCaptureStream::onCoreDone(int seq) {
    if (seq == syncPending_) syncPending_ = -1;
}

void PipeWireScreenCaptureStream::followFirstPicture() {
    if (!firstPicture_ || !asksForFirstPicture_) return;
    const bool waits = !pictureSinceFormat_ && streamState_ == PW_STREAM_STATE_STREAMING;
    const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(kFirstPictureWait);
    timespec after{time_t(wait.count() / 1'000'000'000), long(wait.count() % 1'000'000'000)};
    timespec never{0, 0};
    pw_loop_update_timer(pw_thread_loop_get_loop(loop_), firstPicture_, waits ? &after : &never, &never,
                         false);
}

void PipeWireScreenCaptureStream::onFirstPictureLate() {
    if (!stream_ || ended_ || pictureSinceFormat_ || streamState_ != PW_STREAM_STATE_STREAMING) return;
    // GNOME's compositor paints a new virtual monitor once, when the stream starts, and sends at most
    // one picture per interval of the stream's rate; that first paint does not always reach the
    // stream (a pointer-only buffer comes instead), and nothing paints an idle monitor again. A
    // stream that starts anew has it paint the whole monitor.
    if (!std::exchange(firstPictureAsked_, true))
        logPlain("Lumivane: the screen cast sent no picture " + std::to_string(kFirstPictureWait.count()) +
                 " ms after it started; asking the compositor to paint its monitor again");
    pw_stream_set_active(stream_, false);
    pw_stream_set_active(stream_, true);
    followFirstPicture();
}

void PipeWireScreenCaptureStream::deliverWhenDue() {
    const auto now = Clock::system().uptime();
    // Never sooner than the interval after the last picture; and, like the X capture, not converted
    // long before the consumer will want it (a picture it would only replace costs the processor
    // time that its encoder and the compositor need).
    auto due = sequence_ > 0 ? lastDelivery_ + configuration_.minimumFrameInterval : now;
    if (configuration_.readGate) due = std::max(due, configuration_.readGate->wantedAt() - convertTakes_);
    if (now < due) {
        // The picture waits for its turn rather than being dropped, so the last change before the
        // screen goes idle still reaches the receiver; a newer one replaces it.
        const auto wait = due - now;
        timespec value{static_cast<time_t>(wait.count() / 1'000'000'000),
                       static_cast<long>(wait.count() % 1'000'000'000)};
        pw_loop_update_timer(pw_thread_loop_get_loop(loop_), timer_, &value, nullptr, false);
        return;
    }
    auto* buffer = held_;
    held_ = nullptr;
    deliver(buffer, now);
}

void PipeWireScreenCaptureStream::returnHeld(bool all) {
    if (held_ && stream_) pw_stream_queue_buffer(stream_, held_);
    held_ = nullptr;
    if (!all) return;
    if (last_ && stream_) pw_stream_queue_buffer(stream_, last_);
    last_ = nullptr;
}

void PipeWireScreenCaptureStream::onAddBuffer(pw_buffer* buffer) {
    if (buffer->buffer->n_datas < 1) return;
    spa_data& data = buffer->buffer->datas[0];
    if (data.type != SPA_DATA_DmaBuf || !dmaBuf_) return;
    // A DMA-BUF that cannot be mapped stays without memory: its pictures count as not drawn.
    auto mapping = DmaBufMapping::map(static_cast<int>(data.fd), size_t(data.mapoffset) + data.maxsize);
    if (!mapping) return;
    data.data = const_cast<uint8_t*>(mapping->data()) + data.mapoffset;
    dmaBufs_[buffer] = std::move(mapping);
}

void PipeWireScreenCaptureStream::onRemoveBuffer(pw_buffer* buffer) {
    if (held_ == buffer) held_ = nullptr;
    if (last_ == buffer) last_ = nullptr;
    if (dmaBufs_.erase(buffer) > 0) buffer->buffer->datas[0].data = nullptr;
}

void PipeWireScreenCaptureStream::deliver(pw_buffer* taken, std::chrono::nanoseconds now) {
    const spa_data& data = taken->buffer->datas[0];
    std::optional<DmaBufMapping::ReadAccess> access;
    if (const auto mapped = dmaBufs_.find(taken); mapped != dmaBufs_.end()) access.emplace(*mapped->second);
    if (access && !access->ok()) {
        pw_stream_queue_buffer(stream_, taken);
        delivery_.skipped();
        return;
    }
    // Every picture the compositor sends is handed on, the same screen again too (its cursor
    // metadata may be what changed); only what differs from the last one is converted.
    auto changed = changedSinceLast(taken->buffer);
    auto picture = pool_->acquire();
    if (!picture) {
        pw_stream_queue_buffer(stream_, taken);
        delivery_.skipped();
        return;
    }
    const int stride = data.chunk->stride > 0 ? data.chunk->stride : sourceWidth_ * 4;
    const auto* pixels = static_cast<const uint8_t*>(data.data) + data.chunk->offset;
    // A pool picture holds an older screen: what changed since then is converted, or everything.
    const auto parts = history_.plan(picture.get(), std::move(changed), sourceWidth_, sourceHeight_);
    if (!converter_->convert(pixels, stride, *picture, parts ? &*parts : nullptr))
        history_.forget(picture.get());
    const auto took = Clock::system().uptime() - now;
    convertTakes_ = convertTakes_.count() == 0 ? took : convertTakes_ + (took - convertTakes_) / 8;
    lastDelivery_ = now;
    // The newest picture handed on stays for the next comparison; the one before goes back.
    if (last_) pw_stream_queue_buffer(stream_, last_);
    last_ = dmaBufs_.count(taken) ? nullptr : taken;
    if (!last_) pw_stream_queue_buffer(stream_, taken);
    delivery_.frame(VideoFrame{std::move(picture), now, ++sequence_});
}

std::optional<std::vector<ScreenRect>>
PipeWireScreenCaptureStream::changedSinceLast(spa_buffer* buffer) const {
    // DMA-BUF pictures are read only inside their own read bracket: they are not compared.
    if (!last_ || !converter_ || dmaBufs_.count(last_)) return std::nullopt;
    const spa_data& now = buffer->datas[0];
    const spa_data& before = last_->buffer->datas[0];
    if (!before.data || !before.chunk || now.chunk->stride != before.chunk->stride ||
        now.chunk->offset != before.chunk->offset ||
        !pipeWireBufferHoldsPicture(last_->buffer, sourceWidth_, sourceHeight_))
        return std::nullopt;
    const int stride = now.chunk->stride > 0 ? now.chunk->stride : sourceWidth_ * 4;
    return pipeWireChangedParts(static_cast<const uint8_t*>(now.data) + now.chunk->offset,
                                static_cast<const uint8_t*>(before.data) + before.chunk->offset, stride,
                                sourceWidth_, sourceHeight_);
}

void PipeWireScreenCaptureStream::readCursor(spa_buffer* buffer) {
    if (!onCursor_) return;
    const auto* cursor = static_cast<const spa_meta_cursor*>(
        spa_buffer_find_meta_data(buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)));
    if (!cursor) return;
    PipeWireCursor now;
    now.visible = spa_meta_cursor_is_valid(cursor);
    if (now.visible) {
        now.x = cursor->position.x;
        now.y = cursor->position.y;
    }
    now.streamWidth = sourceWidth_;
    now.streamHeight = sourceHeight_;
    if (now.visible == lastCursor_.visible && now.x == lastCursor_.x && now.y == lastCursor_.y &&
        now.streamWidth == lastCursor_.streamWidth && now.streamHeight == lastCursor_.streamHeight)
        return;
    lastCursor_ = now;
    onCursor_(now);
}

void PipeWireScreenCaptureStream::onStateChanged(int state, const char* message) {
    streamState_ = state;
    followFirstPicture();
    if (state == PW_STREAM_STATE_ERROR)
        endByItself(std::string("the screen cast's stream failed: ") +
                    (message ? message : "no reason given"));
    else if (state == PW_STREAM_STATE_UNCONNECTED && running_)
        endByItself(std::string(kCaptureStreamGone));
}

void PipeWireScreenCaptureStream::onCoreError(const char* message) {
    endByItself(std::string(kCapturePipeWireFailed) + ": " + message);
}

void PipeWireScreenCaptureStream::endByItself(const std::string& error) {
    if (ended_.exchange(true)) return;
    delivery_.stopped(error);
}

bool PipeWireScreenCaptureStream::renegotiate(int width, int height,
                                              std::chrono::nanoseconds minimumFrameInterval,
                                              std::string& error) {
    if (width < 2 || height < 2 || width > kMaxSide || height > kMaxSide) {
        error = "the size is outside what a screen can have";
        return false;
    }
    if (!running_ || !stream_) {
        error = "the capture does not run";
        return false;
    }
    pw_thread_loop_lock(loop_);
    if (monitorSize_) {
        monitorSize_ = {width, height};
    } else {
        configuration_.width = width;
        configuration_.height = height;
    }
    configuration_.minimumFrameInterval = minimumFrameInterval;
    uint8_t buffer[2048];
    auto builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    auto params = pipeWireVideoFormats(builder, width, height, fixedSize_, kMaxSide, minimumFrameInterval);
    const int result = pw_stream_update_params(stream_, params.data(), static_cast<uint32_t>(params.size()));
    pw_thread_loop_unlock(loop_);
    if (result < 0) {
        error = "the new format cannot be offered";
        return false;
    }
    return true;
}

void PipeWireScreenCaptureStream::setMonitorSize(int width, int height) {
    monitorSize_ = {std::clamp(width, 2, kMaxSide), std::clamp(height, 2, kMaxSide)};
}

std::pair<int, int> PipeWireScreenCaptureStream::sourceSize() const {
    std::lock_guard lock(sizeMutex_);
    return {sourceWidth_, sourceHeight_};
}

void PipeWireScreenCaptureStream::stop() {
    if (configuration_.readGate) configuration_.readGate->onOpen(nullptr);
    if (loop_) {
        pw_thread_loop_lock(loop_);
        running_ = false;
        returnHeld(true);
        if (timer_) pw_loop_destroy_source(pw_thread_loop_get_loop(loop_), timer_);
        timer_ = nullptr;
        if (gateOpened_) pw_loop_destroy_source(pw_thread_loop_get_loop(loop_), gateOpened_);
        gateOpened_ = nullptr;
        if (quietLook_) pw_loop_destroy_source(pw_thread_loop_get_loop(loop_), quietLook_);
        quietLook_ = nullptr;
        if (firstPicture_) pw_loop_destroy_source(pw_thread_loop_get_loop(loop_), firstPicture_);
        firstPicture_ = nullptr;
        if (stream_) {
            spa_hook_remove(&events_->streamListener);
            pw_stream_disconnect(stream_);
            pw_stream_destroy(stream_);
            stream_ = nullptr;
        }
        if (registry_) {
            spa_hook_remove(&events_->registryListener);
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
            registry_ = nullptr;
        }
        if (core_) {
            spa_hook_remove(&events_->coreListener);
            pw_core_disconnect(core_);
            core_ = nullptr;
        }
        pw_thread_loop_unlock(loop_);
        pw_thread_loop_stop(loop_);
        if (context_) pw_context_destroy(context_);
        context_ = nullptr;
        pw_thread_loop_destroy(loop_);
        loop_ = nullptr;
    }
    if (started_ && !ended_.exchange(true)) delivery_.stopped();
    delivery_.drain();
    converter_.reset();
}

} // namespace lumivane
