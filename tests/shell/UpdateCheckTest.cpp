#include "shell/UpdateCheck.h"
#include "platform/UserDefaultsStores.h"
#include "platform/sim/FakeClock.h"
#include "testing/EventLoop.h"

#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace lumivane;

namespace {
// Records every key asked for or changed: a check reads its keys before it writes them.
class RecordingDefaults final : public UserDefaults {
public:
    mutable std::vector<std::string> touched;

protected:
    std::optional<Entry> read(const std::string& key) const override {
        touched.push_back(key);
        return std::nullopt;
    }
    bool write(const std::string& key, std::optional<Entry>) override {
        touched.push_back(key);
        return true;
    }
};

// A test's clock that counts the readings of its time: a check would ask when it is.
class CountingClock final : public Clock {
public:
    FakeClock moved;
    mutable int reads = 0;

    Nanos uptime() const override {
        ++reads;
        return moved.uptime();
    }
    Nanos continuous() const override {
        ++reads;
        return moved.continuous();
    }
    std::chrono::system_clock::time_point wall() const override {
        ++reads;
        return moved.wall();
    }
    ClockTimers* ownTimers() override { return &moved; }
};
} // namespace

// Never checked before, a check would be due at once; none is run, now or a day later.
TEST(UpdateCheckTest, StaysInertFetchesNothingAndTouchesNoKey) {
    auto defaults = std::make_shared<RecordingDefaults>();
    int fetches = 0;
    CountingClock clock;
    UpdateCheck updates(defaults, clock, [&](const QUrl&) {
        ++fetches;
        return std::optional<std::vector<uint8_t>>{};
    });
    QSignalSpy changes(&updates, &UpdateCheck::availableChanged);
    testkit::spinFor(std::chrono::milliseconds(100));
    clock.moved.advance(std::chrono::hours(25));
    testkit::spinFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(updates.available());
    EXPECT_EQ(clock.moved.pendingTimers(), 0u) << "a check is armed on the clock";
    EXPECT_EQ(updates.dailyTimer(), nullptr) << "the daily timer's slot holds a timer";
    // A QTimer::singleShot does not show here: it makes no QTimer child.
    EXPECT_TRUE(updates.findChildren<QTimer*>().isEmpty()) << "a QTimer child of the check is armed";
    EXPECT_EQ(fetches, 0);
    EXPECT_EQ(clock.reads, 0);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(defaults->touched.empty()) << defaults->touched.front();
    EXPECT_EQ(updates.lastCheckKey, "updateLastCheck");
    EXPECT_EQ(updates.dismissedKey, "updateDismissedVersion");
    // File addresses, never network ones.
    EXPECT_TRUE(updates.endpoint().isLocalFile());
    EXPECT_EQ(updates.endpoint().toLocalFile(), "/dev/null");
    EXPECT_TRUE(UpdateCheck::downloadPage().isLocalFile());
    EXPECT_EQ(UpdateCheck::downloadPage().toLocalFile(), "/dev/null");
    EXPECT_FALSE(UpdateCheck::currentVersion().empty());
}

TEST(UpdateCheckTest, AReleaseNeedsOnlyItsVersionAndIgnoresUnknownKeys) {
    const auto release =
        nlohmann::json::parse(R"({"version":"1.2","extra":[1,2]})").get<UpdateCheck::Release>();
    EXPECT_EQ(release, (UpdateCheck::Release{"1.2", {}, {}, {}, {}}));
    const auto full = nlohmann::json::parse(
                          R"({"version":"2","published":"p","notes_en":"e","notes_cn":"c","download":"d"})")
                          .get<UpdateCheck::Release>();
    EXPECT_EQ(full, (UpdateCheck::Release{"2", "p", "e", "c", "d"}));
    EXPECT_THROW(nlohmann::json::parse(R"({"published":"p"})").get<UpdateCheck::Release>(),
                 nlohmann::json::exception);
    EXPECT_THROW(nlohmann::json::parse(R"({"version":3})").get<UpdateCheck::Release>(),
                 nlohmann::json::exception);
}
