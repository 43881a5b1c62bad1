#pragma once
#include <spa/buffer/buffer.h>

namespace lumivane {

// Whether the producer says something was drawn in the buffer's picture (its video damage
// regions). A buffer without damage metadata, or without room for a region in it, counts as
// drawn all over.
bool pipeWireBufferDrawn(spa_buffer* buffer);

} // namespace lumivane
