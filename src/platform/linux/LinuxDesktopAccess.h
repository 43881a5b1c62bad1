#pragma once
#include "platform/DesktopAccess.h"

namespace lumivane {

// Asks the X server named by DISPLAY (a connection, a one-pixel read of the root window, the
// XTEST extension) and the sound server (a libpulse connection, PipeWire's included, without
// starting one).
class LinuxDesktopAccess final : public DesktopAccess {
public:
    DesktopAccessReport check() override;

    // The sound server alone: where no PulseAudio server answers, whether PipeWire itself runs
    // (its socket takes a connection), so the missing piece can be named.
    static DesktopAccessReport::Sound checkSound();
};

} // namespace lumivane
