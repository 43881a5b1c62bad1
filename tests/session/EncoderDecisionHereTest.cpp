// The codec decision on this machine's own encoders at 1080p and 2160p, with the rates the probe
// measured written to the test's output: HEVC only where its encoder keeps the preset's rate.
#include "platform/RealtimeEncoderProbe.h"
#include "session/KGDisplayCodecDecision.h"
#include "testing/ProbeRuns.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using namespace lumivane;
using P = KGDisplayCapturePreset;

TEST(EncoderDecisionHere, HEVCOnlyWhereItsEncoderKeepsThePresetsRate) {
    RealtimeEncoderProbe::Options options;
    options.store = std::filesystem::temp_directory_path() / "lumivane-decision-here" / "encoder-rates.json";
    RealtimeEncoderProbe probe(options);
    const auto codecOf = [](uint32_t type) {
        return type == kCodecHEVC ? VideoCodec::hevc : VideoCodec::h264;
    };
    const KGEncoderProbeFunction realTime = [&](uint32_t type, int32_t width, int32_t height, int32_t fps) {
        return probe.canEncodeInRealTime(codecOf(type), width, height, fps);
    };
    const KGEncoderWorksFunction works = [&](uint32_t type, int32_t width, int32_t height) {
        return probe.canEncode(codecOf(type), width, height);
    };
    for (P preset : {P::smooth1080p60, P::crisp2160p60}) {
        const auto& size = values(preset);
        for (auto codec : {VideoCodec::h264, VideoCodec::hevc})
            probe.figures(codec, size.width, size.height);
        ASSERT_TRUE(
            testkit::probeRunsEnd(probe, {VideoCodec::h264, VideoCodec::hevc}, size.width, size.height));
        std::string rates;
        for (auto codec : {VideoCodec::h264, VideoCodec::hevc}) {
            const auto figures = probe.figures(codec, size.width, size.height);
            char line[160];
            std::snprintf(line, sizeof line, "%s%s %s", rates.empty() ? "" : ", ", figures.encoder.c_str(),
                          figures.hardware ? "hardware"
                          : figures.measuredRate
                              ? (std::to_string(int(*figures.measuredRate + 0.5)) + " fps").c_str()
                              : "not measured");
            rates += line;
        }
        const auto choice =
            chooseCodec(preset, KGDisplayCodecPreference::automatic, true, std::nullopt, realTime, works);
        ASSERT_TRUE(choice.decision) << rawValue(preset);
        const std::string decided = codecName(choice.decision->codecType);
        std::printf("[ decision ] %s at %d fps: %s -> %s%s\n", std::string(rawValue(preset)).c_str(),
                    size.framesPerSecond, rates.c_str(), decided.c_str(),
                    choice.keepsRate ? "" : " (cannot keep the rate)");
        RecordProperty(std::string(rawValue(preset)), rates + " -> " + decided);
        EXPECT_EQ(choice.decision->codecType == kCodecHEVC,
                  realTime(kCodecHEVC, size.width, size.height, size.framesPerSecond))
            << rawValue(preset);
    }
    std::filesystem::remove_all(options.store->parent_path());
}
