// Capture streams stopped off the caller's thread: an ending waits for them, within its bound,
// and the process does not end while one still stops.
#include "session/KGCaptureStreamRetirement.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace lumivane;
using namespace std::chrono_literals;

namespace {

// A stream whose stop takes as long as the test says, or a fixed time.
class SlowStream : public ScreenCaptureStream {
public:
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        bool stopped = false;
        bool destroyed = false;
        pid_t stopper = 0; // the thread that ran the stop
    };

    SlowStream(std::shared_ptr<Gate> gate, std::chrono::milliseconds delay = 0ms)
        : gate_(std::move(gate)), delay_(delay) {}
    ~SlowStream() override {
        std::lock_guard lock(gate_->mutex);
        gate_->destroyed = true;
    }
    bool start(std::string&) override { return true; }
    void stop() override {
        {
            std::lock_guard lock(gate_->mutex);
            gate_->stopper = ::gettid();
        }
        if (delay_ > 0ms) {
            std::this_thread::sleep_for(delay_);
            // What a stop that reads the display would still do while the process ends.
            std::fprintf(stderr, "stream stopped\n");
        }
        std::unique_lock lock(gate_->mutex);
        if (delay_ == 0ms) gate_->changed.wait(lock, [&] { return gate_->open; });
        gate_->stopped = true;
    }
    Counters counters() const override { return {}; }
    const ScreenCaptureConfiguration& configuration() const override { return configuration_; }

private:
    std::shared_ptr<Gate> gate_;
    std::chrono::milliseconds delay_;
    ScreenCaptureConfiguration configuration_;
};

void open(SlowStream::Gate& gate) {
    std::lock_guard lock(gate.mutex);
    gate.open = true;
    gate.changed.notify_all();
}

// Whether the thread has ended within `bound`.
bool threadEnds(pid_t thread, std::chrono::seconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (std::filesystem::exists("/proc/self/task/" + std::to_string(thread))) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

} // namespace

TEST(CaptureStreamRetirement, AnEndingWaitsForTheStopWithinItsBound) {
    KGCaptureStreamRetirement retirement;
    auto gate = std::make_shared<SlowStream::Gate>();
    auto kept = std::make_shared<int>(7);
    std::weak_ptr<int> weakKept = kept;
    retirement.retire(std::make_unique<SlowStream>(gate), std::move(kept));
    retirement.retire(nullptr); // nothing to stop

    // The stop is held: the ending gives up after its bound and says the stream still stops.
    EXPECT_FALSE(retirement.drain(50ms));
    EXPECT_EQ(retirement.stopping(), 1u);
    EXPECT_FALSE(weakKept.expired());

    open(*gate);
    EXPECT_TRUE(retirement.drain(30s));
    EXPECT_EQ(retirement.stopping(), 0u);
    std::lock_guard lock(gate->mutex);
    EXPECT_TRUE(gate->stopped);
    EXPECT_TRUE(gate->destroyed);
    EXPECT_TRUE(weakKept.expired()); // what the stream's owner kept alive goes after the stop
}

// The display's end, the application's and the static objects' each wait: a stop that never
// returns costs them one bound in all, while a stream retired later is still waited for.
TEST(CaptureStreamRetirement, AStuckStopCostsTheEndingsOneBoundInAll) {
    using Clock = std::chrono::steady_clock;
    constexpr auto bound = KGCaptureStreamRetirement::kEndingBound;
    auto stuck = std::make_shared<SlowStream::Gate>();
    auto next = std::make_shared<SlowStream::Gate>();
    KGCaptureStreamRetirement retirement;
    const auto start = Clock::now();
    retirement.retire(std::make_unique<SlowStream>(stuck));
    EXPECT_FALSE(retirement.drain(bound));
    EXPECT_FALSE(retirement.drain(bound));

    retirement.retire(std::make_unique<SlowStream>(next));
    std::thread opener([&] {
        std::this_thread::sleep_for(100ms);
        open(*next);
    });
    EXPECT_FALSE(retirement.drain(bound)); // the stuck one is still there
    opener.join();
    {
        std::lock_guard lock(next->mutex);
        EXPECT_TRUE(next->stopped) << "a stream retired later was not waited for";
    }
    EXPECT_EQ(retirement.stopping(), 1u);
    const auto took = Clock::now() - start;
    // A bound for each wait would be 9 s.
    EXPECT_LT(took, 2 * bound);

    // Let go, its thread ends and is joined with the retirement.
    open(*stuck);
    const auto until = Clock::now() + 30s;
    while (retirement.stopping() > 0 && Clock::now() < until)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(retirement.stopping(), 0u);
}

// The retirement's end gives a stop that outlasts its bound up and lets its thread go: when that
// stop returns later, its thread touches nothing the retirement freed (the sanitizer build reports
// a write into it).
TEST(CaptureStreamRetirement, AStopThatReturnsAfterTheRetirementEndedTouchesNothingFreed) {
    auto gate = std::make_shared<SlowStream::Gate>();
    {
        KGCaptureStreamRetirement retirement;
        retirement.retire(std::make_unique<SlowStream>(gate));
    }
    pid_t stopper = 0;
    {
        std::lock_guard lock(gate->mutex);
        EXPECT_FALSE(gate->stopped);
        stopper = gate->stopper;
    }
    ASSERT_NE(stopper, 0);
    open(*gate);
    EXPECT_TRUE(threadEnds(stopper, 30s));
    std::lock_guard lock(gate->mutex);
    EXPECT_TRUE(gate->destroyed);
}

TEST(CaptureStreamRetirement, TheProcessDoesNotEndWhileAStreamStops) {
    GTEST_FLAG_SET(death_test_style, "fast");
    // The child retires a stream whose stop takes a while and leaves at once; the stop must have
    // run to its end before the process is gone.
    EXPECT_EXIT(
        {
            KGCaptureStreamRetirement::shared().retire(
                std::make_unique<SlowStream>(std::make_shared<SlowStream::Gate>(), 300ms));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "stream stopped");
}
