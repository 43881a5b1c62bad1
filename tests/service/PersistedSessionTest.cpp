#include "service/PersistedSession.h"

#include "ServiceTestKit.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

using namespace lumivane;
using testkit::fullRecord;
using json = nlohmann::json;

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

std::optional<std::vector<PersistedSession>> decodeText(const std::string& text,
                                                        std::string* error = nullptr) {
    return PersistedSession::decodeList(bytesOf(text), error);
}

json withKey(json record, const std::string& key, json value) {
    record[key] = std::move(value);
    return record;
}

json withoutKeys(json record, std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        record.erase(key);
    return record;
}

} // namespace

TEST(PersistedSession, DecodesEveryKeyOfAFullRecord) {
    auto records = decodeText(json::array({fullRecord()}).dump());
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 1u);
    const PersistedSession& r = records->front();
    EXPECT_EQ(r.transportKind, "networkLink");
    EXPECT_EQ(r.localInterfaceIP, "10.0.0.5");
    EXPECT_EQ(r.receiverIP, "10.0.0.9");
    EXPECT_EQ(r.selectedReceiverID, "receiver:R1");
    EXPECT_EQ(r.capturePreset, "smooth1080p60");
    EXPECT_EQ(r.captureSource, "extendedDesktop");
    EXPECT_FALSE(r.audioEnabled);
    EXPECT_EQ(r.brightness, 0.25);
    EXPECT_EQ(r.inputGestureMode, "relayToSlave");
    EXPECT_EQ(r.volume, 0.75);
    EXPECT_EQ(r.inputControlRole, "receiverMaster");
    ASSERT_TRUE(r.inputBindings);
    ASSERT_EQ(r.inputBindings->size(), 1u);
    const KGInputBinding& b = r.inputBindings->front();
    EXPECT_EQ(b.id, "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(b.trigger, (KGInputShortcut{12, 9}));
    EXPECT_EQ(b.action, (KGInputShortcut{13, 8}));
    EXPECT_TRUE(b.enabled);
    EXPECT_EQ(r.matchRenderToStream, true);
    EXPECT_EQ(r.codecPreference, "hevc");
}

TEST(PersistedSession, StrictShapeRulesForEachKey) {
    struct Case {
        const char* name;
        json record;
        bool readable;
    };
    const json full = fullRecord();
    const Case cases[] = {
        {"full record", full, true},
        {"extra keys are ignored", withKey(full, "somethingNew", json::array({1, 2})), true},
        {"optional keys absent",
         withoutKeys(
             full, {"volume", "inputControlRole", "inputBindings", "matchRenderToStream", "codecPreference"}),
         true},
        {"optional keys null",
         [&] {
             json r = full;
             for (const char* key :
                  {"volume", "inputControlRole", "inputBindings", "matchRenderToStream", "codecPreference"})
                 r[key] = nullptr;
             return r;
         }(),
         true},
        {"unknown enumeration texts decode",
         withKey(withKey(full, "capturePreset", "8k"), "transportKind", "usb"), true},
        {"integer brightness is a number", withKey(full, "brightness", 1), true},
        {"missing transportKind", withoutKeys(full, {"transportKind"}), false},
        {"missing localInterfaceIP", withoutKeys(full, {"localInterfaceIP"}), false},
        {"missing inputGestureMode", withoutKeys(full, {"inputGestureMode"}), false},
        {"brightness as string", withKey(full, "brightness", "0.5"), false},
        {"required key null", withKey(full, "receiverIP", nullptr), false},
        {"audioEnabled as number", withKey(full, "audioEnabled", 1), false},
        {"volume as string", withKey(full, "volume", "loud"), false},
        {"inputBindings as string", withKey(full, "inputBindings", "none"), false},
        {"matchRenderToStream as string", withKey(full, "matchRenderToStream", "yes"), false},
        {"binding without enabled",
         withKey(full, "inputBindings", json::array({withoutKeys(full["inputBindings"][0], {"enabled"})})),
         false},
        {"binding id not a UUID",
         withKey(full, "inputBindings", json::array({withKey(full["inputBindings"][0], "id", "binding-1")})),
         false},
        {"keyCode past 16 bits",
         withKey(full, "inputBindings",
                 json::array(
                     {withKey(full["inputBindings"][0], "trigger", {{"keyCode", 70000}, {"modifiers", 0}})})),
         false},
        {"negative modifiers",
         withKey(
             full, "inputBindings",
             json::array({withKey(full["inputBindings"][0], "action", {{"keyCode", 1}, {"modifiers", -1}})})),
         false},
        {"fractional keyCode",
         withKey(full, "inputBindings",
                 json::array(
                     {withKey(full["inputBindings"][0], "action", {{"keyCode", 1.5}, {"modifiers", 0}})})),
         false},
        {"binding not an object", withKey(full, "inputBindings", json::array({"x"})), false},
        {"record not an object", json::array({1}), false},
    };
    for (const auto& c : cases) {
        std::string error;
        auto records = decodeText(json::array({c.record}).dump(), &error);
        EXPECT_EQ(records.has_value(), c.readable) << c.name << ": " << error;
        if (!c.readable) {
            EXPECT_FALSE(error.empty()) << c.name;
        }
    }
    const auto optionalAbsent =
        decodeText(json::array({withoutKeys(full, {"volume", "inputBindings"})}).dump());
    ASSERT_TRUE(optionalAbsent);
    EXPECT_FALSE(optionalAbsent->front().volume);
    EXPECT_FALSE(optionalAbsent->front().inputBindings);
}

TEST(PersistedSession, OneBadRecordFailsTheWholeList) {
    std::string error;
    json list = json::array({fullRecord(), withKey(fullRecord(), "brightness", "bright")});
    EXPECT_FALSE(decodeText(list.dump(), &error));
    EXPECT_EQ(error, "record 2: \"brightness\" is not a number");
    for (const char* text : {"", "not json", "{\"a\":1}", "[1,", "null"})
        EXPECT_FALSE(decodeText(text)) << text;
    auto empty = decodeText("[]");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(PersistedSession, AListPastTheBoundIsRefusedWhateverItHolds) {
    const size_t bound = PersistedSession::kMaxRecords;
    EXPECT_TRUE(decodeText(json(std::vector<json>(bound, fullRecord())).dump()));
    // Past the bound the list is refused before its items are looked at, bad ones included.
    for (const json& item : {fullRecord(), json("not a record"), json::array({1, 2})}) {
        std::string error;
        EXPECT_FALSE(decodeText(json(std::vector<json>(bound + 1, item)).dump(), &error));
        EXPECT_EQ(error, "more than 256 sessions");
    }
}

TEST(PersistedSession, WritesAllFourteenKeysAndTheSameBytesForTheSameRecords) {
    PersistedSession r;
    r.transportKind = "thunderboltBridge";
    r.capturePreset = "native5k";
    r.captureSource = "desktopMirror";
    r.inputGestureMode = "native";
    auto bytes = PersistedSession::encodeList({r, r});
    EXPECT_EQ(bytes, PersistedSession::encodeList({r, r}));
    json written = json::parse(bytes.begin(), bytes.end());
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].size(), 14u);
    EXPECT_EQ(written[0]["volume"], 0.5);
    EXPECT_EQ(written[0]["inputControlRole"], "off");
    EXPECT_EQ(written[0]["inputBindings"], json::array());
    EXPECT_EQ(written[0]["codecPreference"], "automatic");
    auto back = PersistedSession::decodeList(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->front().volume, 0.5);
}

TEST(PersistedSession, LevelsStayBetweenZeroAndOneSoAWrittenListAlwaysReadsBack) {
    EXPECT_EQ(clampedBrightness(1.7), 1.0);
    EXPECT_EQ(clampedBrightness(-0.2), 0.0);
    EXPECT_EQ(clampedBrightness(NAN), 1.0);
    EXPECT_EQ(clampedBrightness(-INFINITY), 1.0);
    EXPECT_EQ(clampedVolume(2.0), 1.0);
    EXPECT_EQ(clampedVolume(INFINITY), 0.5);
    EXPECT_EQ(clampedVolume(0.3), 0.3);

    PersistedSession r;
    r.brightness = NAN;
    r.volume = INFINITY;
    auto back = PersistedSession::decodeList(PersistedSession::encodeList({r}));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->front().brightness, 1.0);
    EXPECT_EQ(back->front().volume, 0.5);
}
