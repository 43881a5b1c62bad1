#pragma once
#include "support/KGDisplayCapturePreset.h"
#include "support/KGStreamSettings.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace lumivane {

inline constexpr uint32_t kCodecHEVC = 0x68766331; // 'hvc1'
inline constexpr uint32_t kCodecH264 = 0x61766331; // 'avc1'

// The codec a stream is built with: whether it is a fallback from the preference, and whether
// the receiver will have to decode HEVC in software (only ever together with isFallback).
struct KGDisplayCodecDecision {
    uint32_t codecType = kCodecH264;
    bool isFallback = false;
    bool receiverSoftwareDecode = false;

    bool operator==(const KGDisplayCodecDecision&) const = default;
};

// "HEVC" for 'hvc1', "H.264" for any other code.
std::string codecName(uint32_t codecType);

// Whether this Mac can encode a codec at a size in real time at a rate: (codec type, width,
// height, frames per second).
using KGEncoderProbeFunction =
    std::function<bool(uint32_t codecType, int32_t width, int32_t height, int32_t framesPerSecond)>;
// Whether an encoder for a codec works at a size at all: (codec type, width, height).
using KGEncoderWorksFunction = std::function<bool(uint32_t codecType, int32_t width, int32_t height)>;

// The decision for a preset: receiverDecodesHEVC is the profile's flag when it has one, else the
// discovery hint, absent counting as false. Both probes are asked, H.264 first, whatever the row.
// Absent: no encoder for either codec at that size.
std::optional<KGDisplayCodecDecision> resolveCodecDecision(KGDisplayCapturePreset preset,
                                                           KGDisplayCodecPreference preference,
                                                           std::optional<bool> profileSupportsHEVCDecode,
                                                           std::optional<bool> receiverHEVCDecodeHint,
                                                           const KGEncoderProbeFunction& probe);

// The decision the capture start acts on: the table over the real-time answers, where a person's
// HEVC choice counts HEVC as fine wherever it can be encoded at all; and where that leaves nothing,
// the table over the encoders that work at all (H.264 first, the faster in software), so a slow
// machine still streams.
struct KGCodecChoice {
    std::optional<KGDisplayCodecDecision> decision;
    // The chosen encoder keeps the preset's rate here (else the log says so).
    bool keepsRate = true;
};
KGCodecChoice chooseCodec(KGDisplayCapturePreset preset, KGDisplayCodecPreference preference,
                          std::optional<bool> profileSupportsHEVCDecode,
                          std::optional<bool> receiverHEVCDecodeHint, const KGEncoderProbeFunction& realTime,
                          const KGEncoderWorksFunction& works);

} // namespace lumivane
