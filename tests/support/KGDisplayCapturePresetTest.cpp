#include "support/KGDisplayCapturePreset.h"

#include "support/KGDisplaySenderLanguage.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace lumivane;
using P = KGDisplayCapturePreset;
using L = KGDisplaySenderLanguage;

TEST(KGDisplayCapturePreset, TableHoldsEveryNumberOfEveryPreset) {
    struct Row {
        P preset;
        int w, h, fps;
        const char* description;
        int64_t bitRate;
        int keyInterval, keyDuration, delay;
        bool speed;
        int64_t queueDepth;
        int minFrameDenominator;
    };
    const Row rows[] = {
        {P::standard1080p, 1920, 1080, 30, "1920 × 1080", 20'000'000, 60, 2, 1, false, 3, 30},
        {P::smooth1080p60, 1920, 1080, 60, "1920 × 1080 @ 60", 30'000'000, 60, 1, 0, true, 5, 120},
        {P::standard1440p, 2560, 1440, 30, "2560 × 1440", 36'000'000, 60, 2, 1, false, 3, 30},
        {P::smooth1440p60, 2560, 1440, 60, "2560 × 1440 @ 60", 52'000'000, 60, 1, 0, true, 5, 120},
        {P::smooth1800p60, 3200, 1800, 60, "3200 × 1800 @ 60", 78'000'000, 60, 1, 0, true, 5, 120},
        {P::crisp2160p60, 3840, 2160, 60, "3840 × 2160 @ 60", 105'000'000, 60, 1, 0, true, 5, 120},
        {P::retina4k60, 4096, 2304, 60, "4096 × 2304 @ 60", 120'000'000, 60, 1, 0, true, 5, 120},
        {P::native45k60, 4480, 2520, 60, "4480 × 2520 @ 60", 115'000'000, 60, 1, 0, true, 5, 120},
        {P::native5k, 5120, 2880, 48, "5120 × 2880 @ 48", 120'000'000, 48, 1, 0, true, 5, 96},
        {P::native5k60Experimental, 5120, 2880, 60, "5120 × 2880 @ 60", 150'000'000, 60, 1, 0, true, 5, 120},
    };
    ::unsetenv("QD");
    ASSERT_EQ(std::size(rows), allCases<P>().size());
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(rawValue(r.preset));
        EXPECT_EQ(allCases<P>()[i], r.preset);
        const auto& v = values(r.preset);
        EXPECT_EQ(v.width, r.w);
        EXPECT_EQ(v.height, r.h);
        EXPECT_EQ(v.framesPerSecond, r.fps);
        EXPECT_EQ(description(r.preset), r.description);
        EXPECT_EQ(v.averageBitRate, r.bitRate);
        EXPECT_EQ(v.maxKeyFrameInterval, r.keyInterval);
        EXPECT_EQ(v.maxKeyFrameIntervalDurationSeconds, r.keyDuration);
        EXPECT_EQ(v.maxFrameDelayCount, r.delay);
        EXPECT_EQ(v.prioritizeEncodingSpeed, r.speed);
        EXPECT_EQ(queueDepth(r.preset), r.queueDepth);
        EXPECT_EQ(v.directStreamMinimumFrameTime, CMTime::make(1, r.minFrameDenominator));
        EXPECT_EQ(id(r.preset), rawValue(r.preset));
        EXPECT_EQ(fromRawValue<P>(rawValue(r.preset)), r.preset);
    }
}

TEST(KGDisplayCapturePreset, QueueDepthTakesOnlyAWholeDecimalFromQD) {
    struct Case {
        const char* qd;
        std::optional<int64_t> override;
    };
    for (const Case& c : std::vector<Case>{{"7", 7},
                                           {"+7", 7},
                                           {"-2", -2},
                                           {"0", 0},
                                           {"9223372036854775807", INT64_MAX},
                                           {"", {}},
                                           {"abc", {}},
                                           {"7 ", {}},
                                           {" 7", {}},
                                           {"7abc", {}},
                                           {"+", {}},
                                           {"-", {}},
                                           {"+-7", {}},
                                           {"++7", {}},
                                           {"9223372036854775808", {}},
                                           {"0x10", {}}}) {
        SCOPED_TRACE(c.qd);
        ::setenv("QD", c.qd, 1);
        EXPECT_EQ(queueDepth(P::standard1080p), c.override.value_or(3));
        EXPECT_EQ(queueDepth(P::native5k), c.override.value_or(5));
    }
    ::unsetenv("QD");
    EXPECT_EQ(queueDepth(P::standard1440p), 3);
}

TEST(KGDisplayCapturePreset, TitlesNameThePictureAndItsSizeAndRate) {
    struct Row {
        P preset;
        const char* sizeAndRate;
        const char* english;
        const char* chinese;
    };
    const Row rows[] = {
        {P::standard1080p, "1920 × 1080 @ 30", "1920 × 1080 @ 30", "1920 × 1080 @ 30"},
        {P::smooth1080p60, "1920 × 1080 @ 60", "1920 × 1080 @ 60", "1920 × 1080 @ 60"},
        {P::standard1440p, "2560 × 1440 @ 30", "1440p · 30 Hz (2560 × 1440 @ 30)",
         "1440p · 30 Hz（2560 × 1440 @ 30）"},
        {P::smooth1440p60, "2560 × 1440 @ 60", "Standard · 1440p (2560 × 1440 @ 60)",
         "标准 · 1440p（2560 × 1440 @ 60）"},
        {P::smooth1800p60, "3200 × 1800 @ 60", "3200 × 1800 @ 60", "3200 × 1800 @ 60"},
        {P::crisp2160p60, "3840 × 2160 @ 60", "Smooth · 4K 60 (3840 × 2160 @ 60)",
         "流畅 · 4K 60（3840 × 2160 @ 60）"},
        {P::retina4k60, "4096 × 2304 @ 60", "4K · 60 Hz (4096 × 2304 @ 60)",
         "4K · 60 Hz（4096 × 2304 @ 60）"},
        {P::native45k60, "4480 × 2520 @ 60", "4.5K · 60 Hz (4480 × 2520 @ 60)",
         "4.5K · 60 Hz（4480 × 2520 @ 60）"},
        {P::native5k, "5120 × 2880 @ 48", "5K · 48 Hz (5120 × 2880 @ 48)", "5K · 48 Hz（5120 × 2880 @ 48）"},
        {P::native5k60Experimental, "5120 × 2880 @ 60", "5K · 60 Hz (5120 × 2880 @ 60)",
         "5K · 60 Hz（5120 × 2880 @ 60）"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(rawValue(r.preset));
        EXPECT_EQ(sizeAndRate(r.preset), r.sizeAndRate);
        EXPECT_EQ(detailedTitle(r.preset, L::chinese), r.chinese);
        EXPECT_EQ(detailedTitle(r.preset, L::english), r.english);
    }
    // The other languages name the pictures in English.
    EXPECT_EQ(detailedTitle(P::native5k, L::german), "5K · 48 Hz (5120 × 2880 @ 48)");
    EXPECT_EQ(detailedTitle(P::smooth1800p60, L::german), "3200 × 1800 @ 60");
}
