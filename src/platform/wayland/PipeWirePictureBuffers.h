#pragma once
#include <spa/buffer/buffer.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace lumivane {

// Whether the buffer holds a whole picture of `width` x `height` 32-bit pixels: mapped memory, a
// chunk that is neither empty nor marked corrupted (GNOME's compositor sends such buffers when only
// the pointer changed, its metadata their only content), no corrupted header, and the picture
// inside the memory whatever the chunk claims.
bool pipeWireBufferHoldsPicture(const spa_buffer* buffer, int width, int height);

// Of buffers taken together, oldest first, the newest that holds a picture; none when none does.
// A newer buffer without a picture never hides an older one's.
std::optional<size_t> newestPictureBuffer(const std::vector<spa_buffer*>& buffers, int width, int height);

} // namespace lumivane
