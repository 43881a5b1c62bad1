// The codec decision table, the queue budget and its limits from the environment.
#include "platform/VideoEncoder.h"
#include "session/KGDisplayCodecDecision.h"
#include "session/KGVideoQueueBudget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace lumivane;
using P = KGDisplayCapturePreset;
using Pref = KGDisplayCodecPreference;

namespace {

struct Hardware {
    bool h264 = true;
    bool hevc = true;
    std::vector<uint32_t> asked;
    KGEncoderProbeFunction probe() {
        return [this](uint32_t codec, int32_t, int32_t, int32_t) {
            asked.push_back(codec);
            return codec == kCodecHEVC ? hevc : h264;
        };
    }
};

constexpr KGDisplayCodecDecision kHEVC{kCodecHEVC, false, false};
constexpr KGDisplayCodecDecision kHEVCFallback{kCodecHEVC, true, false};
constexpr KGDisplayCodecDecision kHEVCSoftware{kCodecHEVC, true, true};
constexpr KGDisplayCodecDecision kH264{kCodecH264, false, false};
constexpr KGDisplayCodecDecision kH264Fallback{kCodecH264, true, false};

} // namespace

TEST(KGDisplayCodecDecision, Table) {
    struct Row {
        P preset;
        Pref preference;
        std::optional<bool> profileHEVC, hint;
        bool h264, hevc;
        std::optional<KGDisplayCodecDecision> expected;
    };
    const Row rows[] = {
        {P::crisp2160p60, Pref::automatic, false, std::nullopt, true, true, kH264Fallback},
        {P::smooth1800p60, Pref::automatic, false, std::nullopt, true, true, kH264},
        {P::native5k, Pref::automatic, true, std::nullopt, true, true, kHEVC},
        {P::standard1080p, Pref::hevc, true, std::nullopt, true, true, kHEVC},
        {P::standard1080p, Pref::hevc, false, std::nullopt, true, true, kH264Fallback},
        {P::smooth1080p60, Pref::h264, true, std::nullopt, false, true, kHEVCFallback},
        {P::smooth1080p60, Pref::h264, true, std::nullopt, true, true, kH264},
        // No encoder at all: absent whatever the preference.
        {P::smooth1440p60, Pref::automatic, true, true, false, false, std::nullopt},
        {P::smooth1440p60, Pref::h264, true, true, false, false, std::nullopt},
        {P::smooth1440p60, Pref::hevc, true, true, false, false, std::nullopt},
        // Only HEVC and a receiver without HEVC decode: software decode whatever the preference.
        {P::retina4k60, Pref::automatic, false, true, false, true, kHEVCSoftware},
        {P::retina4k60, Pref::h264, false, true, false, true, kHEVCSoftware},
        {P::retina4k60, Pref::hevc, false, true, false, true, kHEVCSoftware},
        // The profile's flag wins over the hint; without either the receiver does not decode HEVC.
        {P::smooth1440p60, Pref::hevc, std::nullopt, true, true, true, kHEVC},
        {P::smooth1440p60, Pref::hevc, false, true, true, true, kH264Fallback},
        {P::smooth1440p60, Pref::hevc, std::nullopt, std::nullopt, true, true, kH264Fallback},
    };
    int index = 0;
    for (const auto& row : rows) {
        Hardware hardware{row.h264, row.hevc, {}};
        EXPECT_EQ(
            resolveCodecDecision(row.preset, row.preference, row.profileHEVC, row.hint, hardware.probe()),
            row.expected)
            << "row " << index;
        EXPECT_EQ(hardware.asked, (std::vector<uint32_t>{kCodecH264, kCodecHEVC})) << "row " << index;
        ++index;
    }
    EXPECT_EQ(codecName(kCodecHEVC), "HEVC");
    EXPECT_EQ(codecName(0x12345678), "H.264");
}

TEST(KGVideoQueueBudget, CanEncodeTable) {
    struct Row {
        int64_t pending, inFlight, packetLimit, encodeLimit;
        bool allowed;
    };
    const Row rows[] = {
        {0, 0, 0, 0, true},   {1, 0, 3, 5, true},   {2, 0, 3, 5, true},      {2, 1, 3, 5, false},
        {0, 3, 3, 5, false},  {0, 5, 64, 5, false}, {0, 63, 200, 200, true}, {1, 63, 200, 200, false},
        {0, 0, -4, 5, true},  {1, 0, -4, 5, false}, {0, 0, 3, -2, true},     {0, 1, 3, -2, false},
        {-1, 0, 3, 5, false}, {0, -1, 3, 5, false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(KGVideoQueueBudget::canEncode(r.pending, r.inFlight, r.packetLimit, r.encodeLimit),
                  r.allowed)
            << r.pending << " " << r.inFlight << " " << r.packetLimit << " " << r.encodeLimit;
}

TEST(KGVideoQueueBudget, LimitsFromTheEnvironment) {
    struct Row {
        const char* value; // null: unset
        std::optional<int64_t> parsed;
    };
    const Row rows[] = {{nullptr, std::nullopt},
                        {"+8", 8},
                        {"8x", std::nullopt},
                        {"", std::nullopt},
                        {"-2", -2},
                        {"0", 0},
                        {"99999999999999999999", std::nullopt},
                        {"+-1", std::nullopt},
                        {" 4", std::nullopt}};
    for (const auto& row : rows) {
        if (row.value) {
            setenv("MPVP", row.value, 1);
            setenv("MIFEF", row.value, 1);
        } else {
            unsetenv("MPVP");
            unsetenv("MIFEF");
        }
        const char* shown = row.value ? row.value : "unset";
        EXPECT_EQ(KGVideoQueueBudget::maxPendingVideoPackets(), row.parsed.value_or(3)) << shown;
        EXPECT_EQ(KGVideoQueueBudget::maxInFlightEncodeFrames(), row.parsed.value_or(5)) << shown;
    }
    unsetenv("MPVP");
    unsetenv("MIFEF");
}

TEST(KGDisplayCodecDecision, RealTimeAnswersPickTheCodecAndAChosenHEVCStaysWhereItCannotKeepTheRate) {
    struct Row {
        const char* what;
        P preset;
        Pref preference;
        bool h264RealTime, hevcRealTime, hevcWorks;
        std::optional<KGDisplayCodecDecision> expected;
        bool keepsRate;
    };
    const Row rows[] = {
        {"a slow software HEVC: the table gives H.264", P::smooth1440p60, Pref::automatic, true, false, true,
         kH264, true},
        {"a fast HEVC encoder: HEVC", P::smooth1440p60, Pref::automatic, true, true, true, kHEVC, true},
        {"HEVC chosen, too slow: still HEVC", P::smooth1440p60, Pref::hevc, true, false, true, kHEVC, false},
        {"HEVC chosen, none at all: H.264", P::smooth1440p60, Pref::hevc, true, false, false, kH264Fallback,
         true},
        {"nothing keeps the rate: the faster H.264", P::native5k60Experimental, Pref::automatic, false, false,
         true, kH264Fallback, false},
        {"nothing keeps the rate, H.264 chosen", P::native5k60Experimental, Pref::h264, false, false, true,
         kH264, false},
        {"nothing keeps the rate, HEVC chosen", P::native5k60Experimental, Pref::hevc, false, false, true,
         kHEVC, false},
    };
    for (const auto& row : rows) {
        std::vector<int32_t> rates;
        const KGEncoderProbeFunction realTime = [&](uint32_t codec, int32_t, int32_t, int32_t fps) {
            rates.push_back(fps);
            return codec == kCodecHEVC ? row.hevcRealTime : row.h264RealTime;
        };
        const KGEncoderWorksFunction works = [&](uint32_t codec, int32_t, int32_t) {
            return codec == kCodecHEVC ? row.hevcWorks : true;
        };
        const auto choice = chooseCodec(row.preset, row.preference, true, std::nullopt, realTime, works);
        EXPECT_EQ(choice.decision, row.expected) << row.what;
        EXPECT_EQ(choice.keepsRate, row.keepsRate) << row.what;
        // Asked at the preset's own rate.
        for (int32_t fps : rates)
            EXPECT_EQ(fps, values(row.preset).framesPerSecond) << row.what;
    }
}
