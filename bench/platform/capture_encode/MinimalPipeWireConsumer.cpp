#include "MinimalPipeWireConsumer.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>

#include <atomic>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

namespace lumivane::bench {

struct MinimalPipeWireConsumer::Parts {
    std::atomic<int64_t> pictures{0}, withoutPicture{0};
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    pw_stream_events events{};
    int width = 0, height = 0;
};

namespace {

void onParamChanged(void* data, uint32_t id, const spa_pod* param) {
    auto* parts = static_cast<MinimalPipeWireConsumer::Parts*>(data);
    if (id != SPA_PARAM_Format || !param) return;
    uint8_t buffer[1024];
    auto builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const int stride = parts->width * 4;
    const int cursorSize = int(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + 384 * 384 * 4;
    const spa_pod* params[] = {
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(8, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
            SPA_PARAM_BUFFERS_size, SPA_POD_Int(stride * parts->height), SPA_PARAM_BUFFERS_stride,
            SPA_POD_Int(stride), SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr)))),
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header)))),
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
            SPA_POD_CHOICE_RANGE_Int(cursorSize, int(sizeof(spa_meta_cursor)), cursorSize))),
    };
    pw_stream_update_params(parts->stream, params, 3);
}

void onProcess(void* data) {
    auto* parts = static_cast<MinimalPipeWireConsumer::Parts*>(data);
    while (auto* buffer = pw_stream_dequeue_buffer(parts->stream)) {
        const auto* chunk = buffer->buffer->datas[0].chunk;
        if (chunk && chunk->size > 0 && !(chunk->flags & SPA_CHUNK_FLAG_CORRUPTED))
            ++parts->pictures;
        else
            ++parts->withoutPicture;
        pw_stream_queue_buffer(parts->stream, buffer);
    }
}

} // namespace

MinimalPipeWireConsumer::MinimalPipeWireConsumer() : parts_(std::make_unique<Parts>()) {}

int64_t MinimalPipeWireConsumer::pictures() const {
    return parts_->pictures;
}

int64_t MinimalPipeWireConsumer::withoutPicture() const {
    return parts_->withoutPicture;
}

MinimalPipeWireConsumer::~MinimalPipeWireConsumer() {
    stop();
}

bool MinimalPipeWireConsumer::start(uint32_t node, int width, int height, std::string& error) {
    pw_init(nullptr, nullptr);
    parts_->width = width;
    parts_->height = height;
    parts_->loop = pw_thread_loop_new("minimal-consumer", nullptr);
    parts_->context = pw_context_new(pw_thread_loop_get_loop(parts_->loop), nullptr, 0);
    pw_thread_loop_start(parts_->loop);
    pw_thread_loop_lock(parts_->loop);
    parts_->core = pw_context_connect(parts_->context, nullptr, 0);
    if (!parts_->core) {
        pw_thread_loop_unlock(parts_->loop);
        error = "PipeWire does not answer";
        return false;
    }
    parts_->stream = pw_stream_new(parts_->core, "minimal-consumer",
                                   pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                                     "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    parts_->events.version = PW_VERSION_STREAM_EVENTS;
    parts_->events.param_changed = onParamChanged;
    parts_->events.process = onProcess;
    pw_stream_add_listener(parts_->stream, &parts_->listener, &parts_->events, parts_.get());
    uint8_t buffer[1024];
    auto builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    auto size = SPA_RECTANGLE(uint32_t(width), uint32_t(height));
    auto rate = SPA_FRACTION(60, 1), slowest = SPA_FRACTION(0, 1), none = SPA_FRACTION(0, 1);
    const spa_pod* format = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format, SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx), SPA_FORMAT_VIDEO_size,
        SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&none),
        SPA_FORMAT_VIDEO_maxFramerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &slowest, &rate)));
    const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS);
    const int connected = pw_stream_connect(parts_->stream, PW_DIRECTION_INPUT, node, flags, &format, 1);
    pw_thread_loop_unlock(parts_->loop);
    if (connected < 0) error = "the node cannot be read";
    return connected >= 0;
}

void MinimalPipeWireConsumer::stop() {
    if (!parts_->loop) return;
    pw_thread_loop_lock(parts_->loop);
    if (parts_->stream) {
        spa_hook_remove(&parts_->listener);
        pw_stream_destroy(parts_->stream);
        parts_->stream = nullptr;
    }
    if (parts_->core) pw_core_disconnect(parts_->core);
    parts_->core = nullptr;
    pw_thread_loop_unlock(parts_->loop);
    pw_thread_loop_stop(parts_->loop);
    pw_context_destroy(parts_->context);
    pw_thread_loop_destroy(parts_->loop);
    parts_->loop = nullptr;
}

} // namespace lumivane::bench
