#include "platform/wayland/PipeWirePictureBuffers.h"

#include <spa/buffer/meta.h>

#include <cstdint>

namespace lumivane {

bool pipeWireBufferHoldsPicture(const spa_buffer* buffer, int width, int height) {
    const auto* header = static_cast<const spa_meta_header*>(
        spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header)));
    if (header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED)) return false;
    if (buffer->n_datas < 1 || width <= 0 || height <= 0) return false;
    const spa_data& data = buffer->datas[0];
    if (!data.data || !data.chunk || data.chunk->size == 0 || (data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED))
        return false;
    const int stride = data.chunk->stride > 0 ? data.chunk->stride : width * 4;
    const auto needed = static_cast<uint64_t>(stride) * static_cast<uint64_t>(height);
    return stride >= width * 4 && data.chunk->offset <= data.maxsize &&
           needed <= data.maxsize - data.chunk->offset;
}

std::optional<size_t> newestPictureBuffer(const std::vector<spa_buffer*>& buffers, int width, int height) {
    for (size_t i = buffers.size(); i-- > 0;)
        if (pipeWireBufferHoldsPicture(buffers[i], width, height)) return i;
    return std::nullopt;
}

} // namespace lumivane
