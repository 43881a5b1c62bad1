#pragma once
#include <cstdint>

namespace lumivane {

// The video pipeline's counters, as the stream snapshot line shows them.
struct KGStreamDiagnostics {
    int64_t pending = 0;
    int64_t inFlight = 0;
    int64_t ptsSeq = 0;
    int64_t captured = 0;
    int64_t droppedPacing = 0;
    int64_t droppedPre = 0;
    int64_t droppedPost = 0;
};

} // namespace lumivane
