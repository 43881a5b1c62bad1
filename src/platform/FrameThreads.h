#pragma once

namespace lumivane {

// Marks the calling thread as one that carries pictures on a deadline (capture, conversion,
// encoding, the pipeline, the socket): the scheduler is asked to give it a short time slice, so that
// when it wakes on a busy machine it runs at once instead of waiting behind other programs' longer
// turns. Its share of the processor stays the same, and threads it starts afterwards inherit the
// mark (an encoder's own workers). Needs no privilege; where the kernel does not know short slices
// it changes nothing.
void markFrameThread();

} // namespace lumivane
