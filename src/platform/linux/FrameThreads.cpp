#include "platform/FrameThreads.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace lumivane {

namespace {

// The kernel's sched_attr; the C library has no declaration of it.
struct SchedulingAttributes {
    uint32_t size = sizeof(SchedulingAttributes);
    uint32_t policy = SCHED_OTHER;
    uint64_t flags = 0;
    int32_t nice = 0;
    uint32_t priority = 0;
    uint64_t runtime = 0; // for the fair policy: the slice asked for, in nanoseconds
    uint64_t deadline = 0;
    uint64_t period = 0;
};

// A picture at 60 Hz has 16.7 ms end to end; a turn of about a millisecond lets a woken thread in
// well within that, where the usual slice of a few milliseconds per waiting program does not.
constexpr uint64_t kSliceNanoseconds = 1'000'000;

} // namespace

void markFrameThread() {
    SchedulingAttributes attributes;
    attributes.nice = getpriority(PRIO_PROCESS, 0);
    attributes.runtime = kSliceNanoseconds;
    // Only the fair policy takes a slice; a thread someone made real-time stays as it is.
    if (sched_getscheduler(0) != SCHED_OTHER) return;
    (void)syscall(SYS_sched_setattr, 0, &attributes, 0);
}

} // namespace lumivane
