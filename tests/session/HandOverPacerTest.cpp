// When read pictures go to the encoder, on made-up capture times: the pacer alone, and with the
// capture's read timing in front of it.
#include "platform/CaptureReadTiming.h"
#include "session/KGHandOverPacer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lumivane;
using namespace std::chrono_literals;
using std::chrono::nanoseconds;

namespace {

constexpr nanoseconds kFrame60 = 16'666'666ns;
constexpr nanoseconds kMinimum60 = 7'291'666ns; // seven sixteenths of the frame interval

struct HandOver {
    nanoseconds at, read;
};

// Offers pictures read at `reads` to a pacer, as the pipeline does: each goes at once or is held
// for as long as the pacer says, a newer picture replacing a held one. The hand-overs up to the
// last read.
std::vector<HandOver> handOvers(KGHandOverPacer pacer, const std::vector<nanoseconds>& reads) {
    std::vector<HandOver> out;
    std::optional<HandOver> waiting;
    for (auto read : reads) {
        if (waiting && waiting->at <= read) {
            pacer.handedOver(waiting->at, true);
            out.push_back(*waiting);
        }
        waiting.reset();
        const auto hold = pacer.holdFor(read);
        if (hold == 0ns) {
            pacer.handedOver(read);
            out.push_back({read, read});
        } else {
            waiting = HandOver{read + hold, read};
        }
    }
    return out;
}

} // namespace

TEST(KGHandOverPacer, APictureAfterTheMinimumIntervalGoesAtOnceAnEarlyOneWaitsOnlyTheRest) {
    auto pacer = KGHandOverPacer::forFrameInterval(kFrame60);
    EXPECT_EQ(pacer.waitBefore(1s), 0ns);
    pacer.handedOver(1s);
    EXPECT_EQ(pacer.waitBefore(1s + kMinimum60), 0ns);
    EXPECT_EQ(pacer.waitBefore(1s + 3ms), kMinimum60 - 3ms);
    EXPECT_EQ(pacer.waitBefore(1s + 40ms), 0ns);

    // The minimum interval holds whatever came before: a hand-over behind the rate's schedule
    // earns the next one no earlier start.
    pacer.handedOver(1s + 40ms);
    EXPECT_EQ(pacer.waitBefore(1s + 41ms), kMinimum60 - 1ms);
}

TEST(KGHandOverPacer, TheRateIsACeilingAndAScreenDrawnAtTheRateOrTwiceItSendsFreshPictures) {
    struct Row {
        const char* source;
        nanoseconds spacing;
        nanoseconds jitter; // every other read comes this much late
        nanoseconds frame;
        size_t atMost, atLeast;  // hand-overs for one second of reads
        nanoseconds longestWait; // from read to hand-over
    };
    const Row rows[] = {
        {"60 Hz screen at 60 fps, late reads", kFrame60, 6ms, kFrame60, 61, 59, 0ns},
        {"48 Hz screen at 48 fps, late reads", 20'833'333ns, 5ms, 20'833'333ns, 49, 47, 0ns},
        {"60 Hz screen at 30 fps", kFrame60, 0ns, 33'333'333ns, 31, 29, 0ns},
        {"60 Hz screen at 30 fps, late reads", kFrame60, 3ms, 33'333'333ns, 31, 29, 5ms},
        {"120 Hz reads at 60 fps", 8'333'333ns, 0ns, kFrame60, 61, 59, 3ms},
        {"500 Hz reads at 60 fps", 2ms, 0ns, kFrame60, 61, 59, 3ms},
    };
    for (const auto& row : rows) {
        std::vector<nanoseconds> reads;
        for (int i = 0; nanoseconds(i * row.spacing.count()) < 1s; ++i)
            reads.push_back(10s + i * row.spacing + (i % 2 ? row.jitter : 0ns));
        const auto out = handOvers(KGHandOverPacer::forFrameInterval(row.frame), reads);
        EXPECT_LE(out.size(), row.atMost) << row.source;
        EXPECT_GE(out.size(), row.atLeast) << row.source;
        for (size_t i = 1; i < out.size(); ++i)
            ASSERT_GE(out[i].at - out[i - 1].at, row.frame * 7 / 16) << row.source << ", hand-over " << i;
        // Skip the start, where the pacer finds its step.
        for (size_t i = 4; i < out.size(); ++i)
            ASSERT_LE(out[i].at - out[i].read, row.longestWait) << row.source << ", hand-over " << i;
    }
}

TEST(KGHandOverPacer, AScreenDrawnAtTheRateIsBackOnTimeAfterAnExtraReadOrALateOne) {
    struct Row {
        const char* source;
        nanoseconds extraRead; // a second read this long after read 10 (0: none)
        nanoseconds late;      // read 10 comes this much late
    };
    const Row rows[] = {
        {"an extra read of a drawing in two parts", 5'500us, 0ns},
        {"a read 12 ms late", 0ns, 12ms},
        {"a read 15 ms late", 0ns, 15ms},
    };
    for (const auto& row : rows) {
        std::vector<nanoseconds> reads;
        for (int i = 0; i < 60; ++i) {
            reads.push_back(10s + i * kFrame60 + (i == 10 ? row.late : 0ns));
            if (i == 10 && row.extraRead > 0ns) reads.push_back(reads.back() + row.extraRead);
        }
        const auto out = handOvers(KGHandOverPacer::forFrameInterval(kFrame60), reads);
        EXPECT_LE(out.size(), 61u) << row.source;
        for (size_t i = 1; i < out.size(); ++i)
            ASSERT_GE(out[i].at - out[i - 1].at, kMinimum60) << row.source << ", hand-over " << i;
        // At most two pictures wait or are left out before the pictures go as they are read again.
        ASSERT_GE(out.size(), 57u) << row.source;
        for (size_t i = out.size() - 40; i < out.size(); ++i)
            ASSERT_EQ(out[i].at, out[i].read) << row.source << ", hand-over " << i;
    }
}

TEST(KGHandOverPacer, LateReadsOnABusyMachineKeepTheScheduleAndCostNoPicture) {
    struct Row {
        const char* source;
        nanoseconds late;
        bool everyOther; // else only read 10 is late
    };
    const Row rows[] = {
        {"one read 12 ms late", 12ms, false},
        {"one read 16 ms late", 16ms, false},
        {"every other read 10 ms late", 10ms, true},
    };
    for (const auto& row : rows) {
        std::vector<nanoseconds> reads;
        for (int i = 0; i < 60; ++i)
            reads.push_back(10s + i * kFrame60 + ((row.everyOther ? i % 2 == 1 : i == 10) ? row.late : 0ns));
        const auto out = handOvers(KGHandOverPacer::forFrameInterval(kFrame60), reads);
        // Every picture goes, each as soon as it is read or the minimum interval since the one
        // before has passed: a late picture holds the next one no longer than that.
        ASSERT_EQ(out.size(), reads.size()) << row.source;
        for (size_t i = 1; i < out.size(); ++i)
            ASSERT_EQ(out[i].at, std::max(out[i].read, out[i - 1].at + kMinimum60))
                << row.source << ", hand-over " << i;
    }
}

TEST(KGHandOverPacer, ABurstOfTenPartialDrawingsIn2MsIsReadOnceAndHandedOverOnce) {
    CaptureReadTiming timing(kFrame60 / 2);
    auto pacer = KGHandOverPacer::forFrameInterval(kFrame60);
    // An earlier picture, long ago.
    timing.didRead(5s);
    pacer.handedOver(5s);

    // Ten drawings, each noticed as it is drawn, within 2 ms; the capture reads when the timing
    // says and hands the picture over when the pacer says.
    std::vector<nanoseconds> readTimes;
    const nanoseconds start = 6s;
    for (int i = 0; i < 10; ++i) {
        const nanoseconds now = start + i * 220us;
        if (auto at = timing.readAt(); at && *at <= now) {
            readTimes.push_back(now);
            timing.didRead(now);
        }
        timing.noticed(now);
    }
    // Nothing drawn after it: the next look finds it settled.
    const auto at = timing.readAt();
    ASSERT_TRUE(at);
    EXPECT_EQ(*at, start + 9 * 220us + CaptureReadTiming::kQuiet);
    readTimes.push_back(*at);
    timing.didRead(*at);
    EXPECT_FALSE(timing.readAt());
    ASSERT_EQ(readTimes.size(), 1u);
    EXPECT_EQ(handOvers(pacer, readTimes).size(), 1u);

    // Drawing that never pauses is still read, a few milliseconds after it began.
    for (nanoseconds now = 7s; now < 7s + 20ms; now += 100us)
        timing.noticed(now);
    EXPECT_EQ(*timing.readAt(), 7s + 4ms);
}

TEST(KGHandOverPacer, DrawingThatNeverPausesIsReadOncePerIntervalWhateverAReadTakes) {
    const nanoseconds interval = kFrame60 / 2;
    for (nanoseconds readTakes : {nanoseconds(0), nanoseconds(1ms), nanoseconds(3ms)}) {
        CaptureReadTiming timing(interval);
        int reads = 0;
        std::optional<nanoseconds> last;
        // A drawing noticed every 100 µs for a second; a read starts when due and ends later.
        for (nanoseconds now = 10s; now < 11s; now += 100us) {
            timing.noticed(now);
            if (auto at = timing.readAt(); at && *at <= now) {
                if (last) {
                    ASSERT_GE(now - *last, interval / 2);
                }
                last = now;
                ++reads;
                timing.didRead(now + readTakes);
            }
        }
        EXPECT_NEAR(reads, 120, 2) << "a read taking " << readTakes.count() << " ns";
    }
}
