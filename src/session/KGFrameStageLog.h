#pragma once
#include "platform/VideoEncoder.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace lumivane {

// When each sent picture passed each stage, from the drawing noticed to the last byte written to
// the socket, kept for the last kCapacity pictures so that a slow picture's delay has a name. The
// slots are made once; the pipeline queue fills them (no allocation, no lock per picture) and the
// connection's thread adds the written time. Kept only when LUMIVANE_FRAME_STAGES names a file:
// the stream appends its pictures there when it stops, one line each, times in nanoseconds of
// system uptime (0: not known):
//   noticed read converted queued handed started encoded sealed written bytes key
class KGFrameStageLog {
public:
    static constexpr size_t kCapacity = 8192;
    static constexpr const char* kEnvironmentVariable = "LUMIVANE_FRAME_STAGES";

    struct Entry {
        int64_t noticed = 0, read = 0, converted = 0, queued = 0;
        int64_t handed = 0, started = 0, encoded = 0, sealed = 0;
        std::atomic<int64_t> written{0};
        uint32_t bytes = 0;
        bool keyFrame = false;
    };

    // Absent unless the environment asks for it.
    static std::shared_ptr<KGFrameStageLog> fromEnvironment();
    explicit KGFrameStageLog(std::string path);

    // The slot for an encoded frame about to be sent, filled from it (the oldest is reused).
    Entry& record(const EncodedVideoFrame& frame, size_t bytes);
    // Appends the pictures kept to the file and forgets them; false when the file cannot be written.
    bool flush();

private:
    std::string path_;
    std::unique_ptr<Entry[]> entries_;
    uint64_t count_ = 0;
};

} // namespace lumivane
