#include "ServiceTestKit.h"

#include "link/KGMonitorProtocol.h"
#include "link/KGMonitorRecords.h"
#include "platform/sim/MemoryUnifiedLog.h"

#include <gtest/gtest.h>

using namespace lumivane;
using namespace lumivane::testkit;
using namespace std::chrono_literals;

namespace {

KGDiscoveredReceiver receiver(std::string id, std::string preferred, std::string tb, std::string tb6,
                              std::string net) {
    KGDiscoveredReceiver r;
    r.serviceName = "iMac " + id;
    r.receiverID = std::move(id);
    r.preferredIP = std::move(preferred);
    r.thunderboltIP = std::move(tb);
    r.thunderboltIPv6 = std::move(tb6);
    r.networkIP = std::move(net);
    return r;
}

const std::vector<uint8_t> kPeer{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};

// The language code carried by a one-shot packet.
std::string languageOf(const std::vector<uint8_t>& packet) {
    EXPECT_GE(packet.size(), 5u);
    EXPECT_EQ(packet[4], static_cast<uint8_t>(KGMonitorPacketType::uiLanguageUpdate));
    auto update = KGMonitorUILanguageUpdate::decode(std::span(packet).subspan(5));
    return update ? update->uiLanguage : "";
}

} // namespace

TEST(ServiceSwitches, ValuesAtStartFollowTheStoredTypes) {
    struct Case {
        const char* name;
        std::function<void(UserDefaults&)> store;
        bool largeCursor, preventDisplaySleep, autoRestartOnWake, verbose, audio;
    };
    const Case cases[] = {
        {"nothing stored", [](UserDefaults&) {}, false, true, true, false, true},
        {"all stored the other way",
         [](UserDefaults& d) {
             d.setBool(KGDisplaySenderService::kLargeCursorKey, true);
             d.setBool(KGDisplaySenderService::kPreventDisplaySleepKey, false);
             d.setBool(KGDisplaySenderService::kAutoRestartOnWakeKey, false);
             d.setBool(KGDisplaySenderService::kVerboseDisplayLoggingKey, true);
             d.setBool(KGDisplaySenderService::kAudioEnabledKey, false);
         },
         true, false, false, true, false},
        {"values of another type",
         [](UserDefaults& d) {
             d.setString(KGDisplaySenderService::kAudioEnabledKey, "no");
             d.setInteger(KGDisplaySenderService::kPreventDisplaySleepKey, 0);
         },
         false, true, true, false, true},
    };
    for (const auto& c : cases) {
        ServiceFixture f;
        c.store(*f.defaults);
        auto& service = f.service();
        EXPECT_EQ(service.largeCursor(), c.largeCursor) << c.name;
        EXPECT_EQ(service.preventDisplaySleep(), c.preventDisplaySleep) << c.name;
        EXPECT_EQ(service.autoRestartOnWake(), c.autoRestartOnWake) << c.name;
        EXPECT_EQ(service.verboseDisplayLogging(), c.verbose) << c.name;
        EXPECT_EQ(service.audioEnabled(), c.audio) << c.name;
        const auto& s = f.session(0);
        EXPECT_EQ(s.largeCursor(), c.largeCursor) << c.name;
        EXPECT_EQ(s.preventDisplaySleep(), c.preventDisplaySleep) << c.name;
        EXPECT_EQ(s.autoRestartOnWake(), c.autoRestartOnWake) << c.name;
        EXPECT_EQ(s.verboseDisplayLogging(), c.verbose) << c.name;
        EXPECT_EQ(s.audioEnabled(), c.audio) << c.name;
    }
}

TEST(ServiceSwitches, ChangesAreStoredAndReachEverySessionButTheSound) {
    ServiceFixture f;
    auto& service = f.service();
    service.addSession();
    service.setLargeCursor(true);
    service.setPreventDisplaySleep(false);
    service.setAutoRestartOnWake(false);
    service.setVerboseDisplayLogging(true);
    service.setLanguage(KGDisplaySenderLanguage::german);
    for (const auto& s : service.sessions()) {
        EXPECT_TRUE(s->largeCursor());
        EXPECT_FALSE(s->preventDisplaySleep());
        EXPECT_FALSE(s->autoRestartOnWake());
        EXPECT_TRUE(s->verboseDisplayLogging());
        EXPECT_TRUE(s->hasVerboseLoggingTimer());
        EXPECT_EQ(s->language(), KGDisplaySenderLanguage::german);
    }
    EXPECT_EQ(f.defaults->boolValue(KGDisplaySenderService::kLargeCursorKey), true);
    EXPECT_EQ(f.defaults->boolValue(KGDisplaySenderService::kPreventDisplaySleepKey), false);
    EXPECT_EQ(f.defaults->boolValue(KGDisplaySenderService::kAutoRestartOnWakeKey), false);
    EXPECT_EQ(f.defaults->boolValue(KGDisplaySenderService::kVerboseDisplayLoggingKey), true);
    EXPECT_EQ(f.defaults->string("qv.kgdisplaysender.language"), "german");

    service.setVerboseDisplayLogging(false);
    EXPECT_FALSE(f.session(0).hasVerboseLoggingTimer());

    service.setAudioEnabled(false);
    EXPECT_EQ(f.defaults->boolValue(KGDisplaySenderService::kAudioEnabledKey), false);
    EXPECT_TRUE(f.session(0).audioEnabled());
    service.addSession();
    // A new session is made with the switch, then takes the sound of the last session.
    EXPECT_TRUE(service.sessions().back()->audioEnabled());
}

TEST(ServiceSwitches, LanguageGoesOnceToEachPairedReceiverByOneShot) {
    ServiceFixture f;
    f.pairing->rememberReceiver("receiver:A", kPeer);
    f.pairing->rememberReceiver("receiver:C", kPeer);
    f.neighbours->receivers = {
        // Empty preferred and IPv6, the same address twice: one host.
        receiver("A", "", "169.254.1.1", "", "169.254.1.1"),
        receiver("B", "169.254.2.2", "", "", ""), // not paired
        receiver("C", "", "", "", ""),            // paired, but nowhere to send
    };
    auto& service = f.service();
    ASSERT_EQ(f.neighbours->oneShots.size(), 1u);
    EXPECT_EQ(f.neighbours->oneShots[0].hosts, std::vector<std::string>{"169.254.1.1"});
    EXPECT_EQ(f.neighbours->oneShots[0].expectedID, kPeer);
    EXPECT_EQ(languageOf(f.neighbours->oneShots[0].packet), "zh");
    EXPECT_EQ(service.qelLanguagePushed().at("receiver:A"), "zh");
    EXPECT_EQ(service.qelLanguagePushed().at("receiver:C"), "zh"); // recorded, never delivered
    EXPECT_FALSE(service.qelLanguagePushed().contains("receiver:B"));

    f.neighbours->announce(f.neighbours->receivers);
    service.setLanguage(KGDisplaySenderLanguage::chinese);
    EXPECT_EQ(f.neighbours->oneShots.size(), 1u);
    service.setLanguage(KGDisplaySenderLanguage::french);
    ASSERT_EQ(f.neighbours->oneShots.size(), 2u);
    EXPECT_EQ(languageOf(f.neighbours->oneShots[1].packet), "fr");
}

TEST(ServiceSwitches, WhileTheLoopRunsTheReceiverAboutToBeDialledWaits) {
    ServiceFixture f;
    f.pairing->rememberReceiver("receiver:A", kPeer);
    f.neighbours->loopRunning = true;
    auto& service = f.service();
    f.session(0).setSelectedReceiverID("receiver:A");
    f.neighbours->announce({receiver("A", "169.254.1.1", "", "", "")});
    EXPECT_TRUE(f.neighbours->oneShots.empty());
    EXPECT_FALSE(service.qelLanguagePushed().contains("receiver:A"));
    f.neighbours->automationChanged(); // still running: nothing
    EXPECT_TRUE(f.neighbours->oneShots.empty());
    f.neighbours->loopRunning = false;
    f.neighbours->automationChanged();
    EXPECT_EQ(f.neighbours->oneShots.size(), 1u);
}

TEST(ServiceSwitches, VerboseLoggingWritesASnapshotPerSessionAtOnceAndEveryMinute) {
    auto log = std::make_shared<MemoryUnifiedLog>();
    auto previous = UnifiedLog::sharedPointer();
    UnifiedLog::setShared(log);
    auto snapshots = [&] {
        size_t n = 0;
        for (const auto& entry : log->all())
            if (entry.message.find("stream snapshot") != std::string::npos) ++n;
        return n;
    };
    {
        ServiceFixture f;
        auto& service = f.service();
        service.addSession();
        service.setVerboseDisplayLogging(true);
        EXPECT_EQ(snapshots(), 2u);
        f.clock.advance(60s);
        EXPECT_EQ(snapshots(), 4u);
        service.setVerboseDisplayLogging(false);
        f.clock.advance(120s);
        EXPECT_EQ(snapshots(), 4u);
    }
    UnifiedLog::setShared(previous);
}
