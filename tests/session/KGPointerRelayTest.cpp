// The pointer relay on the recording event stand-in and a fake clock: the source's rate limit,
// repeats and forcing, its thread with a tap or polling, the main-thread relay's thresholds, the
// hidden pointer, and pictures under growing ids.
#include "session/KGPointerRelay.h"
#include "link/KGMonitorProtocol.h"
#include "platform/sim/FakeClock.h"
#include "platform/sim/RecordingEventSystem.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace lumivane;
using namespace std::chrono_literals;

namespace {

struct Sent {
    std::vector<KGMonitorCursor> cursors;
    std::vector<KGMonitorCursorImage> pictures; // id, sizes and hot spot only
};

// Collects the packets handed to the link, from any thread.
class PacketLog {
public:
    KGReceiverPointerSource::SendPacket sender() {
        return [this](std::vector<uint8_t> packet) {
            std::lock_guard lock(mutex_);
            packets_.push_back(std::move(packet));
            changed_.notify_all();
        };
    }
    bool waitFor(size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return packets_.size() >= count; });
    }
    Sent take() {
        std::lock_guard lock(mutex_);
        Sent sent;
        for (auto& p : packets_) {
            const uint8_t type = p.at(4);
            std::span<const uint8_t> payload(p.data() + 5, p.size() - 5);
            if (type == 0x32) sent.cursors.push_back(*KGMonitorCursor::decode(payload));
            if (type == 0x39) {
                KGMonitorCursorImage image;
                image.id = *KGMonitorProtocol::readBE32(payload, 0);
                image.width = payload[4] << 8 | payload[5];
                image.height = payload[6] << 8 | payload[7];
                sent.pictures.push_back(image);
            }
        }
        packets_.clear();
        return sent;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::vector<uint8_t>> packets_;
};

const EventRect kDisplay{0, 0, 2560, 1440};

CursorPicture cursor(uint64_t serial, std::string name, int side = 16) {
    CursorPicture c;
    c.serial = serial;
    c.name = std::move(name);
    c.width = c.height = side;
    c.bgra.assign(size_t(side) * side * 4, uint8_t(serial));
    return c;
}

class PointerSource : public ::testing::Test {
protected:
    std::unique_ptr<KGReceiverPointerSource> make(int64_t fw = 1920, int64_t fh = 1080) {
        KGReceiverPointerSource::Config config;
        config.connection = log.sender();
        config.displayID = 1;
        config.displayBounds = [this] { return bounds; };
        config.frameWidth = fw;
        config.frameHeight = fh;
        return std::make_unique<KGReceiverPointerSource>(config, events, clock);
    }

    FakeClock clock;
    std::shared_ptr<RecordingEventSystem> events = std::make_shared<RecordingEventSystem>();
    std::optional<EventRect> bounds = kDisplay;
    PacketLog log;
};

} // namespace

TEST_F(PointerSource, SendsAtMost240TimesASecondAndOnlyChanges) {
    auto source = make();
    source->send({1280, 720}); // forced: the first goes out
    clock.advance(2ms);
    source->send({1290, 720}); // inside 1/240 s
    clock.advance(3ms);
    source->send({1290, 720});
    clock.advance(5ms);
    source->send({1290, 720}); // unchanged
    source->update(false, 0, 1);
    clock.advance(1ms);
    source->send({1290, 720}); // a new shape is forced out
    clock.advance(1ms);
    source->send({-10, 720}); // off the display
    clock.advance(10ms);
    events->setCursorVisible(false);
    source->send({5, 5});
    auto sent = log.take().cursors;
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], (KGMonitorCursor{960, 540, 1920, 1080, true, 0, false, 0u}));
    EXPECT_EQ(sent[1].x, 967);
    EXPECT_EQ(sent[2].type, 1);
    EXPECT_FALSE(sent[3].visible) << "a hidden system pointer is not visible";
    EXPECT_DOUBLE_EQ(make(5120, 2880)->pixelsPerPoint(), 2.0);
    EXPECT_DOUBLE_EQ(make(0, 2880)->pixelsPerPoint(), 1.0);
}

TEST_F(PointerSource, ItsThreadFollowsTheTapOrPollsAndLeavesNothingBehind) {
    for (bool tapAvailable : {true, false}) {
        events->setTapAvailable(tapAvailable);
        events->setPointer(EventPoint{100, 100});
        auto source = make();
        source->start();
        ASSERT_TRUE(log.waitFor(1));
        log.take();
        clock.advance(1s);
        events->setPointer(EventPoint{200, 100});
        if (tapAvailable) {
            for (int i = 0; i < 200 && !source->tapActive(); ++i)
                std::this_thread::sleep_for(5ms);
            events->tap({{200, 100}, false});
        }
        ASSERT_TRUE(log.waitFor(1)) << "tap " << tapAvailable;
        EXPECT_EQ(log.take().cursors.at(0).x, 150);
        source->stop();
        EXPECT_FALSE(events->tapOpen());
        EXPECT_FALSE(source->tapActive());
        clock.advance(1s);
        source->send({300, 300});
        EXPECT_TRUE(log.take().cursors.empty()) << "nothing leaves after a stop";
    }
}

namespace {

class PointerOverlay : public ::testing::Test {
protected:
    PointerOverlay() {
        events->setCursor(cursor(1, "left_ptr"));
        KGPointerRelay::Host host;
        host.isConnected = [this] { return connected; };
        host.isStreaming = [] { return true; };
        host.inputRelayActive = [this] { return relayActive; };
        host.receiverDrawsPointer = [this] { return receiverDraws; };
        host.largeCursor = [this] { return large; };
        host.inputControlRole = [] { return KGInputControlRole::off; };
        host.frameSize = [] { return std::pair<int64_t, int64_t>{1920, 1080}; };
        host.displayBounds = [](uint32_t id) -> std::optional<EventRect> {
            if (id == 4) return kDisplay;
            return std::nullopt;
        };
        host.sender = [this] { return hasLink ? log.sender() : KGReceiverPointerSource::SendPacket(); };
        relay = std::make_unique<KGPointerRelay>(host, events, clock);
    }

    FakeClock clock;
    std::shared_ptr<RecordingEventSystem> events = std::make_shared<RecordingEventSystem>();
    bool connected = true, relayActive = false, receiverDraws = false, large = false, hasLink = true;
    PacketLog log;
    std::unique_ptr<KGPointerRelay> relay;
};

} // namespace

TEST_F(PointerOverlay, SamplesOnTheMainThreadAndSendsOnlyRealChanges) {
    events->setPointer(EventPoint{1280, 720});
    relay->startCursorUpdates(4);
    EXPECT_TRUE(relay->cursorTimerActive());
    struct Tick {
        EventPoint at;
        bool large;
        bool sent;
    };
    // 0.75 frame pixels per point: 4 points is 3 pixels, 2 points 1.5.
    const Tick ticks[] = {
        {{1280, 720}, false, false}, {{1282, 720}, false, false},  {{1283, 721.5}, false, true},
        {{1283, 721.5}, true, true}, {{1283, 721.5}, true, false},
    };
    EXPECT_EQ(log.take().cursors.size(), 1u) << "a start sends at once";
    for (const auto& t : ticks) {
        events->setPointer(t.at);
        large = t.large;
        clock.advance(KGPointerRelay::kCursorInterval);
        EXPECT_EQ(log.take().cursors.size(), t.sent ? 1u : 0u) << t.at.x << "," << t.at.y;
    }
    relayActive = true;
    events->setPointer(EventPoint{10, 10});
    clock.advance(KGPointerRelay::kCursorInterval);
    EXPECT_TRUE(log.take().cursors.empty());
    relay->stopCursorUpdates();
    relay->sendHiddenCursorPacketIfNeeded();
    EXPECT_EQ(log.take().cursors,
              (std::vector<KGMonitorCursor>{{0, 0, 1920, 1080, false, 0, false, std::nullopt}}));
    connected = false;
    relay->sendHiddenCursorPacketIfNeeded();
    EXPECT_TRUE(log.take().cursors.empty());
}

TEST_F(PointerOverlay, TheReceiverDrawnPointerSendsEachNewPictureBeforeItsId) {
    receiverDraws = true;
    relay->startCursorUpdates(4);
    ASSERT_TRUE(relay->pointerSource());
    EXPECT_FALSE(relay->cursorTimerActive());
    ASSERT_TRUE(log.waitFor(2));
    auto sent = log.take();
    ASSERT_EQ(sent.pictures.size(), 1u);
    EXPECT_EQ(sent.pictures[0].id, 1u);
    EXPECT_EQ(sent.pictures[0].width, 12) << "16 points at 0.75 pixels per point";
    EXPECT_EQ(sent.cursors.at(0).image, 1u);

    clock.advance(KGPointerRelay::kPictureInterval); // the same picture: no packet
    EXPECT_TRUE(log.take().pictures.empty());
    events->setCursor(cursor(2, "xterm"));
    clock.advance(KGPointerRelay::kPictureInterval);
    sent = log.take();
    ASSERT_EQ(sent.pictures.size(), 1u);
    EXPECT_EQ(sent.pictures[0].id, 2u);

    relay->setPointerImageID(UINT32_MAX);
    events->setCursor(cursor(3, "hand2"));
    clock.advance(KGPointerRelay::kPictureInterval);
    EXPECT_EQ(log.take().pictures.at(0).id, 1u) << "0 is never an id";

    relay->stopCursorUpdates();
    EXPECT_FALSE(relay->pointerSource());
    EXPECT_FALSE(relay->pictureTimerActive());

    hasLink = false;
    relay->startCursorUpdates(4);
    EXPECT_FALSE(relay->pointerSource()) << "no link, no relay";
}
