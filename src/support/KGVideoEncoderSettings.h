#pragma once
#include "platform/VideoEncoder.h"
#include "support/KGDisplayCapturePreset.h"

namespace lumivane {

// The encoder settings of a preset: its encoded size and rate and the compression numbers of its
// row in the preset table, for the given codec.
VideoEncoderSettings encoderSettings(KGDisplayCapturePreset preset, VideoCodec codec);

} // namespace lumivane
