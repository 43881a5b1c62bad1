#include "session/KGDisplayCodecDecision.h"

namespace lumivane {

std::string codecName(uint32_t codecType) {
    return codecType == kCodecHEVC ? "HEVC" : "H.264";
}

std::optional<KGDisplayCodecDecision> resolveCodecDecision(KGDisplayCapturePreset preset,
                                                           KGDisplayCodecPreference preference,
                                                           std::optional<bool> profileSupportsHEVCDecode,
                                                           std::optional<bool> receiverHEVCDecodeHint,
                                                           const KGEncoderProbeFunction& probe) {
    const bool receiverDecodesHEVC =
        profileSupportsHEVCDecode ? *profileSupportsHEVCDecode : receiverHEVCDecodeHint.value_or(false);
    const auto& size = values(preset);
    const bool hwH264 = probe && probe(kCodecH264, size.width, size.height, size.framesPerSecond);
    const bool hwHEVC = probe && probe(kCodecHEVC, size.width, size.height, size.framesPerSecond);
    const bool hevcFine = receiverDecodesHEVC && hwHEVC;
    const bool large = static_cast<int>(preset) >= static_cast<int>(KGDisplayCapturePreset::crisp2160p60);

    const KGDisplayCodecDecision hevc{kCodecHEVC, false, false};
    const KGDisplayCodecDecision hevcFallback{kCodecHEVC, true, false};
    const KGDisplayCodecDecision hevcSoftware{kCodecHEVC, true, true};
    const KGDisplayCodecDecision h264{kCodecH264, false, false};
    const KGDisplayCodecDecision h264Fallback{kCodecH264, true, false};

    switch (preference) {
    case KGDisplayCodecPreference::h264:
        if (hwH264) return h264;
        if (hevcFine) return hevcFallback;
        break;
    case KGDisplayCodecPreference::hevc:
        if (hevcFine) return hevc;
        if (hwH264) return h264Fallback;
        break;
    case KGDisplayCodecPreference::automatic:
        if (hevcFine) return hevc;
        if (hwH264) return large ? h264Fallback : h264;
        break;
    }
    if (hwHEVC) return hevcSoftware;
    return std::nullopt;
}

KGCodecChoice chooseCodec(KGDisplayCapturePreset preset, KGDisplayCodecPreference preference,
                          std::optional<bool> profileSupportsHEVCDecode,
                          std::optional<bool> receiverHEVCDecodeHint, const KGEncoderProbeFunction& realTime,
                          const KGEncoderWorksFunction& works) {
    const auto encodes = [&](uint32_t codec, int32_t width, int32_t height) {
        return works && works(codec, width, height);
    };
    const KGEncoderProbeFunction asked = [&](uint32_t codec, int32_t width, int32_t height, int32_t fps) {
        if (realTime && realTime(codec, width, height, fps)) return true;
        return preference == KGDisplayCodecPreference::hevc && codec == kCodecHEVC &&
               encodes(codec, width, height);
    };
    KGCodecChoice choice;
    choice.decision =
        resolveCodecDecision(preset, preference, profileSupportsHEVCDecode, receiverHEVCDecodeHint, asked);
    const auto& size = values(preset);
    if (choice.decision) {
        choice.keepsRate =
            realTime && realTime(choice.decision->codecType, size.width, size.height, size.framesPerSecond);
        return choice;
    }
    // Nothing keeps the rate: the faster software codec, H.264, unless HEVC was chosen or is all
    // there is.
    choice.decision =
        resolveCodecDecision(preset, preference, profileSupportsHEVCDecode, receiverHEVCDecodeHint,
                             [&](uint32_t codec, int32_t width, int32_t height, int32_t) {
                                 if (!encodes(codec, width, height)) return false;
                                 return codec == kCodecH264 || preference == KGDisplayCodecPreference::hevc ||
                                        !encodes(kCodecH264, width, height);
                             });
    choice.keepsRate = false;
    return choice;
}

} // namespace lumivane
