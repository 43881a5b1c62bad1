#include "session/KGFrameStageLog.h"

#include <cstdio>
#include <cstdlib>

namespace lumivane {

std::shared_ptr<KGFrameStageLog> KGFrameStageLog::fromEnvironment() {
    const char* path = std::getenv(kEnvironmentVariable);
    if (!path || !*path) return nullptr;
    return std::make_shared<KGFrameStageLog>(path);
}

KGFrameStageLog::KGFrameStageLog(std::string path)
    : path_(std::move(path)), entries_(std::make_unique<Entry[]>(kCapacity)) {}

KGFrameStageLog::Entry& KGFrameStageLog::record(const EncodedVideoFrame& frame, size_t bytes) {
    Entry& entry = entries_[count_++ % kCapacity];
    entry.noticed = frame.stages.noticed.count();
    entry.read = frame.stages.read.count();
    entry.converted = frame.stages.converted.count();
    entry.queued = frame.stages.queued.count();
    entry.handed = frame.submitTime.count();
    entry.started = frame.startTime.count();
    entry.encoded = frame.outputTime.count();
    entry.sealed = 0;
    entry.written.store(0, std::memory_order_relaxed);
    entry.bytes = uint32_t(bytes);
    entry.keyFrame = frame.keyFrame;
    return entry;
}

bool KGFrameStageLog::flush() {
    FILE* file = std::fopen(path_.c_str(), "a");
    if (!file) return false;
    const uint64_t first = count_ > kCapacity ? count_ - kCapacity : 0;
    for (uint64_t i = first; i < count_; ++i) {
        const Entry& e = entries_[i % kCapacity];
        std::fprintf(file, "%lld %lld %lld %lld %lld %lld %lld %lld %lld %u %d\n", (long long)e.noticed,
                     (long long)e.read, (long long)e.converted, (long long)e.queued, (long long)e.handed,
                     (long long)e.started, (long long)e.encoded, (long long)e.sealed,
                     (long long)e.written.load(std::memory_order_relaxed), e.bytes, e.keyFrame ? 1 : 0);
    }
    count_ = 0;
    return std::fclose(file) == 0;
}

} // namespace lumivane
