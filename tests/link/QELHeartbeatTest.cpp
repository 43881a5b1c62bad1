#include "link/QELHeartbeat.h"
#include "link/KGMonitorRecords.h"
#include "link/QELSecureLink.h"
#include "platform/sim/FakeClock.h"

#include "LinkLogCapture.h"
#include "SecureLinkTestKit.h"

#include <gtest/gtest.h>

using namespace lumivane;
using namespace lumivane::linktest;
using namespace std::chrono_literals;

namespace {

// A heartbeat over a plaintext link (beats pass in the clear) on a fake clock; probes of the
// main thread wait in a list until the test lets the "main thread" answer them.
class HeartbeatTest : public ::testing::Test {
protected:
    void SetUp() override {
        QELHeartbeat::Options options;
        options.clock = &clock;
        options.probeMain = [this](QELHeartbeat::Block block) {
            std::lock_guard lock(mutex);
            probes.push_back(std::move(block));
        };
        heartbeat = QELHeartbeat::make(link, 2.0, options);
    }

    void advance(Nanos by) {
        clock.advance(by);
        heartbeat->queue().sync([] {});
    }
    // Interval steps, so every tick is armed before the clock passes its deadline.
    void ticks(int count, bool mainAnswers) {
        for (int i = 0; i < count; ++i) {
            advance(2s);
            if (mainAnswers) answerProbes();
        }
    }
    size_t answerProbes() {
        std::vector<QELHeartbeat::Block> waiting;
        {
            std::lock_guard lock(mutex);
            waiting.swap(probes);
        }
        for (auto& probe : waiting)
            probe();
        return waiting.size();
    }
    size_t waitingProbes() {
        std::lock_guard lock(mutex);
        return probes.size();
    }
    std::vector<uint64_t> beats() {
        std::vector<uint64_t> sequences;
        for (const auto& sent : transport->take()) {
            for (const auto& packet : packetsIn(sent.content)) {
                EXPECT_EQ(packet.type, 0x30);
                auto beat = KGMonitorHeartbeat::decode(packet.payload);
                EXPECT_TRUE(beat);
                if (beat) sequences.push_back(beat->sequence);
            }
        }
        return sequences;
    }

    FakeClock clock;
    SenderDevice sender;
    std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
    std::shared_ptr<QELSecureLink> link = std::make_shared<QELSecureLink>(transport, true, sender.store());
    std::mutex mutex;
    std::vector<QELHeartbeat::Block> probes;
    std::shared_ptr<QELHeartbeat> heartbeat;
    LinkLogCapture log;
};

TEST_F(HeartbeatTest, FirstBeatAfterOneIntervalThenRisingSequence) {
    heartbeat->start();
    advance(1900ms);
    EXPECT_TRUE(beats().empty());
    advance(100ms);
    answerProbes();
    EXPECT_EQ(beats(), (std::vector<uint64_t>{1}));
    ticks(2, true);
    EXPECT_EQ(beats(), (std::vector<uint64_t>{2, 3}));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(HeartbeatTest, StartTwiceRunsOneTimerAndStopIsFinal) {
    heartbeat->start();
    heartbeat->start();
    ticks(1, true);
    EXPECT_EQ(beats(), (std::vector<uint64_t>{1}));

    heartbeat->stop();
    heartbeat->stop();
    heartbeat->start();
    ticks(3, true);
    EXPECT_TRUE(beats().empty());
}

TEST_F(HeartbeatTest, SilentMainThreadHoldsBeatsOnceAndTheyResumeWithoutAGap) {
    heartbeat->start();
    ticks(15, false); // up to 30 s of silence: still beating
    EXPECT_EQ(beats().size(), 15u);
    EXPECT_EQ(waitingProbes(), 1u); // one probe waits, however many ticks pass

    ticks(5, false); // 32 to 40 s: held
    EXPECT_TRUE(beats().empty());
    EXPECT_EQ(waitingProbes(), 1u);

    EXPECT_EQ(answerProbes(), 1u);
    ticks(1, true);
    EXPECT_EQ(beats(), (std::vector<uint64_t>{16}));
    const std::vector<std::string> expected = {
        "heartbeat: main thread silent 32 s; holding beats",
        "heartbeat: main thread answers again; beats resume",
    };
    EXPECT_EQ(log.lines(), expected);
}

TEST_F(HeartbeatTest, BeatsFollowTheLinkMode) {
    link->close(); // a closed link drops what it is given
    heartbeat->start();
    ticks(2, true);
    EXPECT_TRUE(beats().empty());
}

} // namespace
