#include "ServiceTestKit.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/UserDefaultsStores.h"
#include "platform/sim/FakeClock.h"
#include "platform/sim/MemoryUnifiedLog.h"
#include "testing/TempHome.h"

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace lumivane;
using namespace lumivane::testkit;
using json = nlohmann::json;

namespace {

json withField(json record, const std::string& key, json value) {
    record[key] = std::move(value);
    return record;
}

json minimalRecord() {
    json r = fullRecord();
    for (const char* key :
         {"volume", "inputControlRole", "inputBindings", "matchRenderToStream", "codecPreference"})
        r.erase(key);
    return r;
}

} // namespace

TEST(ServicePersistence, NothingStoredGivesOneNewSessionWithTheServiceSwitches) {
    ServiceFixture f;
    f.defaults->setBool(KGDisplaySenderService::kLargeCursorKey, true);
    f.defaults->setString("qv.kgdisplaysender.language", "english");
    f.neighbours->interfaces = {{"bridge0", "169.254.3.4", KGTransportKind::thunderboltBridge}};
    ASSERT_EQ(f.service().sessions().size(), 1u);
    const auto& s = f.session(0);
    EXPECT_TRUE(s.largeCursor());
    EXPECT_EQ(s.language(), KGDisplaySenderLanguage::english);
    EXPECT_EQ(s.localInterfaceIP(), "169.254.3.4");
    EXPECT_EQ(s.capturePreset(), KGDisplayCapturePreset::standard1440p);
    EXPECT_FALSE(f.defaults->contains(KGDisplaySenderService::kAudioRepairedKey));
}

TEST(ServicePersistence, RestoresAFullRecordFieldByField) {
    ServiceFixture f;
    f.defaults->setBool(KGDisplaySenderService::kAudioRepairedKey, true);
    f.neighbours->networkLink = true;
    f.neighbours->interfaces = {{"en0", "10.0.0.5", KGTransportKind::networkLink}};
    f.storeRecords(json::array({fullRecord()}));
    const auto& s = f.session(0);
    EXPECT_EQ(s.transportKind(), KGTransportKind::networkLink);
    EXPECT_EQ(s.localInterfaceIP(), "10.0.0.5");
    EXPECT_EQ(s.receiverIP(), "10.0.0.9");
    EXPECT_EQ(s.selectedReceiverID(), "receiver:R1");
    EXPECT_EQ(s.capturePreset(), KGDisplayCapturePreset::smooth1080p60);
    EXPECT_EQ(s.captureSource(), KGDisplayCaptureSource::extendedDesktop);
    EXPECT_FALSE(s.audioEnabled());
    EXPECT_EQ(s.brightness(), 0.25);
    EXPECT_EQ(s.volume(), 0.75);
    EXPECT_EQ(s.inputGestureMode(), KGInputGestureMode::relayToSlave);
    EXPECT_EQ(s.inputControlRole(), KGInputControlRole::receiverMaster);
    ASSERT_EQ(s.inputBindings().size(), 1u);
    EXPECT_EQ(s.inputBindings()[0].trigger.keyCode, 12);
    EXPECT_TRUE(s.matchRenderToStream());
    EXPECT_EQ(s.codecPreference(), KGDisplayCodecPreference::hevc);
    // The receiver address reaches its own defaults entry through the session.
    EXPECT_EQ(UserDefaults::standard().string(KGDisplaySenderSession::kReceiverIPKey), "10.0.0.9");
}

TEST(ServicePersistence, MissingOptionalsAndUnknownTextsTakeTheDefaults) {
    struct Case {
        const char* name;
        json record;
        KGDisplayCapturePreset preset;
        KGDisplayCodecPreference codec;
        double brightness;
        double volume;
    };
    const Case cases[] = {
        {"no optional keys", minimalRecord(), KGDisplayCapturePreset::smooth1080p60,
         KGDisplayCodecPreference::automatic, 0.25, 0.5},
        {"unknown preset keeps the default", withField(minimalRecord(), "capturePreset", "8k120"),
         KGDisplayCapturePreset::standard1440p, KGDisplayCodecPreference::automatic, 0.25, 0.5},
        {"codec in upper case", withField(minimalRecord(), "codecPreference", "HEVC"),
         KGDisplayCapturePreset::smooth1080p60, KGDisplayCodecPreference::automatic, 0.25, 0.5},
        {"codec h264", withField(minimalRecord(), "codecPreference", "h264"),
         KGDisplayCapturePreset::smooth1080p60, KGDisplayCodecPreference::h264, 0.25, 0.5},
        {"levels above 1", withField(withField(minimalRecord(), "brightness", 1.7), "volume", 3),
         KGDisplayCapturePreset::smooth1080p60, KGDisplayCodecPreference::automatic, 1.0, 1.0},
        {"levels below 0", withField(withField(minimalRecord(), "brightness", -0.5), "volume", -1),
         KGDisplayCapturePreset::smooth1080p60, KGDisplayCodecPreference::automatic, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        ServiceFixture f;
        f.defaults->setBool(KGDisplaySenderService::kAudioRepairedKey, true);
        json record = c.record;
        record["transportKind"] = "usb"; // unknown: stays on the cable
        record["inputGestureMode"] = "swipe";
        f.storeRecords(json::array({record}));
        ASSERT_EQ(f.service().sessions().size(), 1u) << c.name;
        const auto& s = f.session(0);
        EXPECT_EQ(s.capturePreset(), c.preset) << c.name;
        EXPECT_EQ(s.codecPreference(), c.codec) << c.name;
        EXPECT_EQ(s.brightness(), c.brightness) << c.name;
        EXPECT_EQ(s.volume(), c.volume) << c.name;
        EXPECT_EQ(s.transportKind(), KGTransportKind::thunderboltBridge) << c.name;
        EXPECT_EQ(s.inputGestureMode(), KGInputGestureMode::native) << c.name;
        EXPECT_EQ(s.inputControlRole(), KGInputControlRole::off) << c.name;
        EXPECT_TRUE(s.inputBindings().empty()) << c.name;
        EXPECT_FALSE(s.matchRenderToStream()) << c.name;
        EXPECT_EQ(s.receiverIP(), "10.0.0.9") << c.name; // the other fields still apply
    }
}

TEST(ServicePersistence, UnreadableListIsKeptAsideLoggedAndReplacedByTheFirstSave) {
    auto log = std::make_shared<MemoryUnifiedLog>();
    auto previous = UnifiedLog::sharedPointer();
    UnifiedLog::setShared(log);
    ServiceFixture f;
    const std::string bad =
        json::array({fullRecord(), withField(fullRecord(), "brightness", "bright")}).dump();
    f.storeText(bad);
    ASSERT_EQ(f.service().sessions().size(), 1u);
    EXPECT_EQ(f.session(0).selectedReceiverID(), "");
    auto kept = readWholeFile(paths::configDir() / "unreadable-sessions.1.json");
    ASSERT_TRUE(kept);
    EXPECT_EQ(std::string(kept->begin(), kept->end()), bad);
    EXPECT_FALSE(f.defaults->contains(KGDisplaySenderService::kUnreadableSessionsKey));
    bool logged = false;
    for (const auto& entry : log->entries({}, nullptr).value_or(std::vector<UnifiedLogEntry>{}))
        if (entry.message.find("record 2: \"brightness\" is not a number") != std::string::npos)
            logged = true;
    EXPECT_TRUE(logged);
    f.turn();
    ASSERT_TRUE(f.storedRecords().is_array());
    EXPECT_EQ(f.storedRecords().size(), 1u);
    UnifiedLog::setShared(previous);
}

TEST(ServicePersistence, AListAnEarlierVersionKeptInTheSettingsMovesToAFileOfItsOwn) {
    ServiceFixture f;
    const std::string earlier = "[\"an earlier unreadable list\"]";
    f.defaults->setData(KGDisplaySenderService::kUnreadableSessionsKey,
                        std::vector<uint8_t>(earlier.begin(), earlier.end()));
    f.storeRecords(json::array({fullRecord()}));
    EXPECT_EQ(f.session(0).selectedReceiverID(), fullRecord()["selectedReceiverID"].get<std::string>());
    EXPECT_FALSE(f.defaults->contains(KGDisplaySenderService::kUnreadableSessionsKey));
    auto kept = readWholeFile(paths::configDir() / "unreadable-sessions.1.json");
    ASSERT_TRUE(kept);
    EXPECT_EQ(std::string(kept->begin(), kept->end()), earlier);
}

TEST(ServicePersistence, SoundRepairRunsOnceAndIsWrittenBack) {
    ServiceFixture f;
    json off = fullRecord();
    off["audioEnabled"] = false;
    f.storeRecords(json::array({off}));
    EXPECT_TRUE(f.session(0).audioEnabled());
    EXPECT_EQ(f.defaults->boolValue(KGDisplaySenderService::kAudioRepairedKey), true);
    EXPECT_EQ(f.storedRecords()[0]["audioEnabled"], true);

    f.storeRecords(json::array({off}));
    f.restart();
    EXPECT_FALSE(f.session(0).audioEnabled());
}

TEST(ServicePersistence, OnlyTheFirstControllingRoleSurvivesARestore) {
    ServiceFixture f;
    json master = withField(fullRecord(), "inputControlRole", "senderMaster");
    f.storeRecords(json::array({withField(fullRecord(), "inputControlRole", "off"), master, master}));
    ASSERT_EQ(f.service().sessions().size(), 3u);
    EXPECT_EQ(f.session(0).inputControlRole(), KGInputControlRole::off);
    EXPECT_EQ(f.session(1).inputControlRole(), KGInputControlRole::senderMaster);
    EXPECT_EQ(f.session(2).inputControlRole(), KGInputControlRole::off);
    f.turn();
    EXPECT_EQ(f.storedRecords()[1]["inputControlRole"], "senderMaster");
    EXPECT_EQ(f.storedRecords()[2]["inputControlRole"], "off");
}

TEST(ServicePersistence, ChangesInOneTurnAreSavedOnceAndUnchangedBytesAreNotWritten) {
    ServiceFixture f;
    f.service();
    f.turn();
    const int before = f.writesOf(PersistedSession::kDefaultsKey);
    auto& s = f.session(0);
    for (int i = 0; i < 10; ++i)
        s.setBrightness(0.1 * i);
    EXPECT_EQ(f.writesOf(PersistedSession::kDefaultsKey), before);
    f.turn();
    EXPECT_EQ(f.writesOf(PersistedSession::kDefaultsKey), before + 1);
    EXPECT_DOUBLE_EQ(f.storedRecords()[0]["brightness"].get<double>(), 0.9);

    // A change of something that is not saved (a status text) writes nothing.
    s.setDisplayStateText("elsewhere");
    f.turn();
    EXPECT_EQ(f.writesOf(PersistedSession::kDefaultsKey), before + 1);
}

TEST(ServicePersistence, AServiceMadeAgainFromTheSameStoreHasTheSameSessions) {
    ServiceFixture f;
    f.neighbours->networkLink = true;
    f.service().addSession();
    auto& first = f.session(0);
    first.setCapturePreset(KGDisplayCapturePreset::native5k);
    first.setSelectedReceiverID("receiver:A");
    first.setReceiverIP("169.254.9.9");
    first.setVolume(0.2);
    first.setInputBindings({KGInputBinding{"0F8FAD5B-D9CB-469F-A165-70867728950E", {1, 2}, {3, 4}, false}});
    auto& second = f.session(1);
    second.setTransportKind(KGTransportKind::networkLink);
    second.setCodecPreference(KGDisplayCodecPreference::h264);
    second.setMatchRenderToStream(true);
    second.setInputControlRole(KGInputControlRole::senderMaster);
    f.turn();
    const json saved = f.storedRecords();
    const auto bindings = first.inputBindings();

    f.restart();
    ASSERT_EQ(f.service().sessions().size(), 2u);
    EXPECT_EQ(f.session(0).capturePreset(), KGDisplayCapturePreset::native5k);
    EXPECT_EQ(f.session(0).selectedReceiverID(), "receiver:A");
    EXPECT_EQ(f.session(0).receiverIP(), "169.254.9.9");
    EXPECT_EQ(f.session(0).volume(), 0.2);
    EXPECT_EQ(f.session(0).inputBindings(), bindings);
    EXPECT_EQ(f.session(1).transportKind(), KGTransportKind::networkLink);
    EXPECT_EQ(f.session(1).codecPreference(), KGDisplayCodecPreference::h264);
    EXPECT_TRUE(f.session(1).matchRenderToStream());
    EXPECT_EQ(f.session(1).inputControlRole(), KGInputControlRole::senderMaster);
    f.turn();
    EXPECT_EQ(f.storedRecords(), saved);
}

// A save that fails (here the defaults folder is a plain file, which stops root as well) is not
// taken for written and is tried again by itself: 1 s later, then after pauses that double up to
// 30 s, and once more on the way out. No later change is needed to bring it (a change the records
// do not hold brings none). The failure and the recovery are logged once each.
TEST(ServicePersistence, AFailedSaveIsTriedAgainByItselfAndOnTheWayOut) {
    using namespace std::chrono_literals;
    struct Case {
        const char* what;
        bool quitBeforeTheRetry;
    };
    for (const Case c :
         {Case{"the store heals, then the next try", false}, Case{"the store heals, then a quit", true}}) {
        SCOPED_TRACE(c.what);
        auto log = std::make_shared<MemoryUnifiedLog>();
        auto previous = UnifiedLog::sharedPointer();
        UnifiedLog::setShared(log);
        TempDir temp;
        const auto folder = temp.path() / "config";
        const auto file = folder / "defaults.json";
        FakeClock clock;
        auto neighbours = std::make_shared<FakeNeighbours>();
        auto launch = [&] {
            return serviceOver(std::make_shared<FileUserDefaults>(file), clock, neighbours);
        };
        auto logged = [&](const std::string& text) {
            size_t count = 0;
            for (const auto& entry : log->entries({}, nullptr).value_or(std::vector<UnifiedLogEntry>{}))
                if (entry.message.find(text) != std::string::npos) ++count;
            return count;
        };
        auto storedPreset = [&] {
            auto records = PersistedSession::decodeList(
                FileUserDefaults(file).data(PersistedSession::kDefaultsKey).value_or(std::vector<uint8_t>{}));
            return records && !records->empty() ? records->front().capturePreset : std::string();
        };

        auto service = launch();
        ServiceFixture::turn();
        ASSERT_TRUE(std::filesystem::exists(file));
        auto& session = *service->sessions().at(0);
        ASSERT_NE(session.capturePreset(), KGDisplayCapturePreset::crisp2160p60);

        std::filesystem::rename(folder, temp.path() / "config.saved");
        std::ofstream(folder) << "in the way";
        session.setCapturePreset(KGDisplayCapturePreset::crisp2160p60);
        ServiceFixture::turn();
        for (auto pause : {1s, 2s, 4s}) // tries that fail again, said once
            clock.advance(pause);
        session.setReceiverSupportsHEVCDecodeHint(true);
        ServiceFixture::turn();
        EXPECT_EQ(logged("user defaults could not be saved"), 1u);

        std::filesystem::remove(folder);
        std::filesystem::rename(temp.path() / "config.saved", folder);
        if (!c.quitBeforeTheRetry) {
            clock.advance(7s);
            EXPECT_NE(storedPreset(), "crisp2160p60"); // the pause has doubled to 8 s
            clock.advance(1s);
            EXPECT_EQ(storedPreset(), "crisp2160p60");
        }
        service.reset(); // the way out
        EXPECT_EQ(storedPreset(), "crisp2160p60");
        service = launch();
        EXPECT_EQ(service->sessions().at(0)->capturePreset(), KGDisplayCapturePreset::crisp2160p60);
        EXPECT_EQ(logged("user defaults could not be saved"), 1u);
        EXPECT_EQ(logged("user defaults are saved again"), 1u);
        UnifiedLog::setShared(previous);
    }
}

// A text past the bound is refused where it enters the session and never written; one an earlier
// version wrote costs that field only, never its record nor the other sessions.
TEST(ServicePersistence, AnOverlongTextCostsThatFieldAloneNeverTheOtherSessions) {
    ServiceFixture f;
    f.service().addSession();
    f.service().addSession();
    for (size_t i = 0; i < 3; ++i) {
        f.session(i).setReceiverIP("10.0.0." + std::to_string(i + 1));
        f.session(i).setSelectedReceiverID("receiver:R" + std::to_string(i + 1));
    }
    const std::string overlong(kMaxStoredOutsideText + 1, '7'); // 1,025 bytes
    f.session(1).setReceiverIP(overlong);
    f.session(1).setSelectedReceiverID(overlong);
    f.session(1).setLocalInterfaceIP(overlong);
    EXPECT_EQ(f.session(1).receiverIP(), "10.0.0.2");
    EXPECT_EQ(f.session(1).selectedReceiverID(), "receiver:R2");
    f.turn();

    PersistedSession written = *PersistedSession::decode(f.storedRecords()[1]);
    written.receiverIP = overlong;
    EXPECT_EQ(written.encoded()["receiverIP"], "");

    json stored = f.storedRecords();
    stored[1]["receiverIP"] = overlong;
    stored[2]["codecPreference"] = overlong;
    stored[2]["capturePreset"] = overlong;
    f.storeRecords(stored);
    f.restart();
    ASSERT_EQ(f.service().sessions().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(f.session(i).selectedReceiverID(), "receiver:R" + std::to_string(i + 1));
    EXPECT_EQ(f.session(0).receiverIP(), "10.0.0.1");
    EXPECT_EQ(f.session(1).receiverIP(), "");
    EXPECT_EQ(f.session(2).receiverIP(), "10.0.0.3");
    EXPECT_EQ(f.session(2).codecPreference(), KGDisplayCodecPreference::automatic);
    f.turn();
    EXPECT_EQ(f.storedRecords()[2]["capturePreset"], f.storedRecords()[0]["capturePreset"]);
}
