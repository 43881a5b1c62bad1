#include "platform/wayland/PipeWireDamage.h"

#include <spa/buffer/meta.h>

namespace lumivane {

bool pipeWireBufferDrawn(spa_buffer* buffer) {
    auto* meta = spa_buffer_find_meta(buffer, SPA_META_VideoDamage);
    // Without room for one region the metadata says nothing.
    if (!meta || !meta->data || meta->size < sizeof(spa_meta_region)) return true;
    // The regions end at the first empty one (or at the end of the room for them).
    return spa_meta_region_is_valid(static_cast<const spa_meta_region*>(meta->data));
}

} // namespace lumivane
