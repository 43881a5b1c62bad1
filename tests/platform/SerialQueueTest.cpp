#include "platform/SerialQueue.h"
#include "platform/sim/FakeClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace lumivane;
using namespace std::chrono_literals;

TEST(SerialQueue, RunsWorkOneAtATimeInSubmissionOrderFromManyThreads) {
    SerialQueue queue("qv.test.order");
    std::vector<int> seen;
    std::atomic<int> running{0};
    bool overlapped = false;
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t) {
        producers.emplace_back([&, t] {
            for (int i = 0; i < 250; ++i) {
                queue.async([&, value = t * 1000 + i] {
                    if (running.fetch_add(1) != 0) overlapped = true;
                    seen.push_back(value);
                    running.fetch_sub(1);
                });
            }
        });
    }
    for (auto& p : producers)
        p.join();
    queue.sync([] {});
    ASSERT_EQ(seen.size(), 1000u);
    EXPECT_FALSE(overlapped);
    // Each producer's items keep their relative order.
    std::vector<int> last(4, -1);
    for (int v : seen) {
        EXPECT_GT(v % 1000, last[v / 1000]);
        last[v / 1000] = v % 1000;
    }
}

TEST(SerialQueue, SyncFromTheMainThreadRunsAfterEarlierWorkAndOnTheQueue) {
    SerialQueue queue("qv.test.sync");
    std::vector<int> order;
    queue.async([&] {
        std::this_thread::sleep_for(20ms);
        order.push_back(1);
    });
    bool onQueue = false;
    queue.sync([&] {
        order.push_back(2);
        onQueue = queue.isCurrent();
    });
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, SyncFromItsOwnWorkRunsInlineInsteadOfDeadlocking) {
    SerialQueue queue("qv.test.nested");
    int value = 0;
    queue.sync([&] { queue.sync([&] { value = 7; }); });
    EXPECT_EQ(value, 7);
}

TEST(SerialQueue, DelayedWorkRunsByDeadlineOnTheSystemClock) {
    SerialQueue queue("qv.test.after");
    std::mutex m;
    std::vector<int> order;
    auto record = [&](int v) {
        std::lock_guard lock(m);
        order.push_back(v);
    };
    queue.asyncAfter(60ms, [&] { record(3); });
    queue.asyncAfter(20ms, [&] { record(2); });
    queue.async([&] { record(1); });
    std::this_thread::sleep_for(200ms);
    queue.sync([] {});
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(SerialQueue, DelayedWorkAndTimersFollowAFakeClock) {
    FakeClock clock;
    SerialQueue queue("qv.test.fake", clock);
    std::vector<std::string> events;
    auto timer = queue.makeTimer(2s, 100ms, [&] { events.push_back("beat"); });
    queue.asyncAfter(3s, [&] { events.push_back("after"); });

    clock.advance(1999ms);
    queue.sync([] {});
    EXPECT_TRUE(events.empty());

    clock.advance(1ms);
    queue.sync([] {});
    EXPECT_EQ(events, (std::vector<std::string>{"beat"}));

    // Each advance step lets the queue re-arm before the next deadline.
    for (int i = 0; i < 4; ++i) {
        clock.advance(1s);
        queue.sync([] {});
    }
    EXPECT_EQ(events, (std::vector<std::string>{"beat", "after", "beat", "beat"}));

    timer->cancel();
    clock.advance(10s);
    queue.sync([] {});
    EXPECT_EQ(events.size(), 4u);
}

TEST(SerialQueue, DestructionRunsSubmittedWorkAndDropsDelayedWork) {
    std::atomic<int> ran{0};
    {
        SerialQueue queue("qv.test.drain");
        for (int i = 0; i < 100; ++i)
            queue.async([&] { ran++; });
        queue.asyncAfter(10s, [&] { ran += 1000; });
    }
    EXPECT_EQ(ran.load(), 100);
}
