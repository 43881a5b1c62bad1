#pragma once
#include "platform/ScreenCapture.h"

#include <memory>

namespace lumivane {

class MutterCastDirectory;
class MutterDisplaySystem;

// The capture service of a GNOME Wayland session: a stream reads the PipeWire node of the
// compositor's screen cast for the display named by the capture name (see MutterDisplaySystem):
// the virtual display's own monitor, made with the pointer drawn in or sent as metadata as the
// configuration asks, or a recording of an existing monitor (mirroring). Pictures go through the
// same converter, pool and pacing as the X capture. A cast the compositor refuses, never answers
// or ends, or a PipeWire stream that fails, stops the capture with its reason (onStopWithError).
class MutterScreenCapture final : public ScreenCapture {
public:
    MutterScreenCapture(std::shared_ptr<MutterDisplaySystem> displays,
                        std::shared_ptr<MutterCastDirectory> casts);
    // start() on the main thread (it asks the compositor, and returns without waiting for its
    // answers); stop() on any.
    std::unique_ptr<ScreenCaptureStream> makeStream(const ScreenCaptureConfiguration& configuration,
                                                    ScreenCaptureOutput output) override;

private:
    std::shared_ptr<MutterDisplaySystem> displays_;
    std::shared_ptr<MutterCastDirectory> casts_;
};

} // namespace lumivane
