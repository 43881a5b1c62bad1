#pragma once
#include <spa/pod/builder.h>

#include <chrono>
#include <optional>
#include <vector>

namespace lumivane {

// Where the producer puts the pictures of an agreed format: memory this process maps as it is
// (memfd or plain memory), or a DMA-BUF of linear layout, which is mapped and read as rows.
enum class PipeWirePictureMemory { shared, linearDmaBuf };

// The formats a capture offers, in order of preference: 32-bit BGRx/BGRA at `width` x `height`
// (exactly, with `fixedSize`; else any size the producer has, up to `maxSide`) and at most one
// picture per `interval`, first as linear DMA-BUF, then in shared memory.
std::vector<const spa_pod*> pipeWireVideoFormats(spa_pod_builder& builder, int width, int height,
                                                 bool fixedSize, int maxSide,
                                                 std::chrono::nanoseconds interval);

// The memory of an agreed format; none when it names a layout other than linear (tiled or
// compressed pictures cannot be read as rows).
std::optional<PipeWirePictureMemory> pipeWirePictureMemory(const spa_pod* format);

} // namespace lumivane
