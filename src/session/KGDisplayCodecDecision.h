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

// Whether this Mac can encode a codec at a size: (codec type, width, height).
using KGEncoderProbeFunction = std::function<bool(uint32_t codecType, int32_t width, int32_t height)>;

// The decision for a preset: receiverDecodesHEVC is the profile's flag when it has one, else the
// discovery hint, absent counting as false. Both probes are asked, H.264 first, whatever the row.
// Absent: no encoder for either codec at that size.
std::optional<KGDisplayCodecDecision> resolveCodecDecision(KGDisplayCapturePreset preset,
                                                           KGDisplayCodecPreference preference,
                                                           std::optional<bool> profileSupportsHEVCDecode,
                                                           std::optional<bool> receiverHEVCDecodeHint,
                                                           const KGEncoderProbeFunction& probe);

} // namespace lumivane
