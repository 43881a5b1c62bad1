#include "link/KGMonitorRecords.h"

#include "MonitorBytes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <limits>

using namespace lumivane;
using namespace lumivane::testkit;
using namespace std::string_literals;

namespace {

// Encoding then decoding gives the record back, and the text is one compact JSON object
// without nulls.
template <typename Record> void expectRoundTrip(const Record& record) {
    const auto text = record.encode();
    ASSERT_TRUE(text);
    const auto json = nlohmann::json::parse(*text);
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(text->find('\n'), std::string::npos);
    for (const auto& [key, value] : json.items())
        EXPECT_FALSE(value.is_null()) << key;
    EXPECT_EQ(Record::decode(*text), record) << *text;

    const auto packet = makeMonitorRecordPacket(record);
    ASSERT_TRUE(packet);
    EXPECT_EQ((*packet)[4], wireByte(Record::packetType));
    EXPECT_EQ(std::string(packet->begin() + 5, packet->end()), *text);
}

const char* kNineRequired = R"({"receiverName":"iMac","panelWidth":5120,"panelHeight":2880,"modeWidth":2560,
    "modeHeight":1440,"refreshRate":60.5,"hiDPI":true,"captureWidth":5120,"captureHeight":2880})";

} // namespace

TEST(KGMonitorRecords, EveryRecordRoundTripsFullAndWithOptionalsAbsent) {
    expectRoundTrip(KGMonitorHelloReceiver{.senderName = "MacBook"});
    expectRoundTrip(KGMonitorHelloReceiver{.senderName = "Ada’s Mac \"work\"",
                                           .uiLanguage = "zh",
                                           .capturePreset = "5K",
                                           .captureSource = "sender.source.extended_desktop",
                                           .captureWidth = 5120,
                                           .captureHeight = 2880,
                                           .codec = "HEVC",
                                           .receiverRenderer = "metal"});
    expectRoundTrip(*KGMonitorDisplayProfile::decode(kNineRequired));
    expectRoundTrip(KGMonitorDisplayProfile{.receiverName = "iMac",
                                            .panelWidth = -1,
                                            .refreshRate = 59.94,
                                            .captureHeight = INT64_MAX,
                                            .supportsHEVCDecode = true,
                                            .supportsRawNV12 = false,
                                            .inputMonitoringTrusted = true,
                                            .accessibilityTrusted = false,
                                            .supportsNightShift = true,
                                            .supportsTrueTone = false,
                                            .cursorImage = true});
    expectRoundTrip(
        KGMonitorCreateSessionAck{.accepted = true, .displayName = "Lumivane", .displayID = UINT32_MAX});
    expectRoundTrip(KGMonitorUILanguageUpdate{.uiLanguage = "de"});
    expectRoundTrip(KGMonitorHeartbeat{.sequence = UINT64_MAX});
    expectRoundTrip(KGMonitorTeardown{.reason = "receiver_imac_desktop"});
    expectRoundTrip(
        KGMonitorCursor{.x = -3, .y = 4, .width = 1920, .height = 1080, .visible = true, .type = 2});
    expectRoundTrip(KGMonitorCursor{.x = 1, .large = true, .image = 0});
    expectRoundTrip(KGMonitorInputEvent{.kind = "scroll", .scrollX = -1, .scrollY = 2, .keyCode = 65535});
    expectRoundTrip(KGMonitorInputButtonEvent{.kind = "leftDown", .clickCount = 2});
    expectRoundTrip(KGMonitorInputButtonEvent{.kind = "leftUp"});
    expectRoundTrip(KGMonitorInputControlMode{.mode = "receiverMaster"});
    expectRoundTrip(KGMonitorBrightness{.level = 0.1});
    expectRoundTrip(KGMonitorClipboard{.text = "line\none\ttab \\ \"q\" \0 nul 漢字"s});
    expectRoundTrip(KGMonitorVolume{.level = -0.0});
    expectRoundTrip(KGMonitorDisplayTweaks{.nightShift = true, .trueTone = false});
}

TEST(KGMonitorRecords, SentTextsAreExact) {
    EXPECT_EQ(KGMonitorTeardown{.reason = "sender_user_stop"}.encode(), R"({"reason":"sender_user_stop"})");
    EXPECT_EQ(KGMonitorHeartbeat{.sequence = 1}.encode(), R"({"sequence":1})");
    EXPECT_EQ(KGMonitorInputControlMode{.mode = "off"}.encode(), R"({"mode":"off"})");
    EXPECT_EQ(KGMonitorHelloReceiver{.senderName = "MacBook"}.encode(), R"({"senderName":"MacBook"})");
    EXPECT_EQ((KGMonitorCursor{.x = 1, .y = 2, .width = 3, .height = 4, .visible = true, .type = 5}.encode()),
              R"({"x":1,"y":2,"width":3,"height":4,"visible":true,"type":5,"large":false})");
    EXPECT_EQ(KGMonitorBrightness{.level = 1}.encode(), R"({"level":1.0})");
    EXPECT_EQ((KGMonitorDisplayTweaks{.nightShift = false, .trueTone = true}.encode()),
              R"({"nightShift":false,"trueTone":true})");
}

TEST(KGMonitorRecords, DisplayProfileOptionalsAndNumberTypes) {
    auto profile = KGMonitorDisplayProfile::decode(kNineRequired);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->receiverName, "iMac");
    EXPECT_EQ(profile->panelWidth, 5120);
    EXPECT_EQ(profile->modeHeight, 1440);
    EXPECT_DOUBLE_EQ(profile->refreshRate, 60.5);
    EXPECT_TRUE(profile->hiDPI);
    for (auto field :
         {&KGMonitorDisplayProfile::supportsHEVCDecode, &KGMonitorDisplayProfile::supportsRawNV12,
          &KGMonitorDisplayProfile::inputMonitoringTrusted, &KGMonitorDisplayProfile::accessibilityTrusted,
          &KGMonitorDisplayProfile::supportsNightShift, &KGMonitorDisplayProfile::supportsTrueTone,
          &KGMonitorDisplayProfile::cursorImage})
        EXPECT_FALSE((*profile).*field);

    auto with = [](const char* key, nlohmann::json value) {
        auto json = nlohmann::json::parse(kNineRequired);
        if (value.is_discarded())
            json.erase(key);
        else
            json[key] = value;
        return KGMonitorDisplayProfile::decode(json.dump());
    };
    const auto removed = nlohmann::json(nlohmann::json::value_t::discarded);

    auto nullHevc = with("supportsHEVCDecode", nullptr);
    ASSERT_TRUE(nullHevc);
    EXPECT_FALSE(nullHevc->supportsHEVCDecode);
    EXPECT_EQ(with("supportsHEVCDecode", false)->supportsHEVCDecode, false);
    EXPECT_EQ(with("cursorImage", true)->cursorImage, true);

    auto integerRate = with("refreshRate", 60);
    ASSERT_TRUE(integerRate);
    EXPECT_EQ(integerRate->refreshRate, 60.0);
    EXPECT_FALSE(with("refreshRate", "60"));
    EXPECT_FALSE(with("refreshRate", removed));
    EXPECT_FALSE(with("refreshRate", nullptr)) << "null is not a value for a required field";
    EXPECT_FALSE(with("supportsHEVCDecode", 1)) << "a present optional of the wrong type fails the record";
    EXPECT_FALSE(with("panelWidth", 5120.5));
    EXPECT_EQ(with("panelWidth", 5120.0)->panelWidth, 5120)
        << "a whole number written as a double is still whole";
    EXPECT_FALSE(with("hiDPI", 1));
    EXPECT_FALSE(with("hiDPI", "true"));
    EXPECT_FALSE(with("receiverName", 42));
    for (const char* key : {"receiverName", "panelWidth", "panelHeight", "modeWidth", "modeHeight", "hiDPI",
                            "captureWidth", "captureHeight"})
        EXPECT_FALSE(with(key, removed)) << key;
}

TEST(KGMonitorRecords, MalformedPayloadsFailToDecode) {
    using Decoder = std::function<bool(std::string_view)>;
    auto decoder = [](auto record) -> Decoder {
        return [](std::string_view text) { return decltype(record)::decode(text).has_value(); };
    };
    const auto heartbeat = decoder(KGMonitorHeartbeat{});
    const auto teardown = decoder(KGMonitorTeardown{});
    const auto ack = decoder(KGMonitorCreateSessionAck{});
    const auto cursor = decoder(KGMonitorCursor{});
    const auto input = decoder(KGMonitorInputEvent{});
    const auto button = decoder(KGMonitorInputButtonEvent{});
    const auto brightness = decoder(KGMonitorBrightness{});
    const auto tweaks = decoder(KGMonitorDisplayTweaks{});
    const auto clipboard = decoder(KGMonitorClipboard{});

    struct Case {
        const char* what;
        Decoder decode;
        std::string payload;
        bool ok;
    };
    // A teardown with an extra key nested `depth` containers deep in all.
    const auto nestedTeardown = [](size_t depth) {
        return R"({"reason":"x","extra":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
    };
    const Case cases[] = {
        {"empty payload", teardown, "", false},
        {"nested 64 deep", teardown, nestedTeardown(64), true},
        {"nested 65 deep", teardown, nestedTeardown(65), false},
        {"nested 20,000 deep", teardown, nestedTeardown(20000), false},
        {"not JSON", teardown, "reason", false},
        {"truncated", teardown, R"({"reason":"x")", false},
        {"trailing bytes", teardown, R"({"reason":"x"} x)", false},
        {"array", teardown, R"(["reason"])", false},
        {"string", teardown, R"("reason")", false},
        {"null", teardown, "null", false},
        {"extra keys are ignored", teardown, R"({"reason":"x","why":{"deep":[1,2]},"n":null})", true},
        {"whitespace around", teardown, " \n{ \"reason\" : \"x\" }\t", true},
        {"string that is not UTF-8", clipboard, "{\"text\":\"\xC3\x28\"}", false},
        {"escaped text", clipboard, R"({"text":"\u00e9\n\ud83d\ude00"})", true},
        {"lone surrogate", clipboard, R"({"text":"\ud83d"})", false},
        {"sequence 0", heartbeat, R"({"sequence":0})", true},
        {"sequence at the top of 64 bits", heartbeat, R"({"sequence":18446744073709551615})", true},
        {"sequence past 64 bits", heartbeat, R"({"sequence":18446744073709551616})", false},
        {"negative sequence", heartbeat, R"({"sequence":-1})", false},
        {"fractional sequence", heartbeat, R"({"sequence":1.5})", false},
        {"sequence as text", heartbeat, R"({"sequence":"1"})", false},
        {"displayID at the top of 32 bits", ack,
         R"({"accepted":true,"displayName":"d","displayID":4294967295})", true},
        {"displayID past 32 bits", ack, R"({"accepted":true,"displayName":"d","displayID":4294967296})",
         false},
        {"negative displayID", ack, R"({"accepted":true,"displayName":"d","displayID":-1})", false},
        {"accepted as number", ack, R"({"accepted":1,"displayName":"d","displayID":1})", false},
        {"cursor image past 32 bits", cursor,
         R"({"x":0,"y":0,"width":1,"height":1,"visible":true,"type":0,"large":false,"image":4294967296})",
         false},
        {"cursor image null", cursor,
         R"({"x":0,"y":0,"width":1,"height":1,"visible":true,"type":0,"large":false,"image":null})", true},
        {"cursor without large", cursor, R"({"x":0,"y":0,"width":1,"height":1,"visible":true,"type":0})",
         false},
        {"cursor x past 64 bits", cursor,
         R"({"x":9223372036854775808,"y":0,"width":1,"height":1,"visible":true,"type":0,"large":false})",
         false},
        {"cursor x as 1e300", cursor,
         R"({"x":1e300,"y":0,"width":1,"height":1,"visible":true,"type":0,"large":false})", false},
        {"keyCode 65535", input, R"({"kind":"keyDown","keyCode":65535})", true},
        {"keyCode 65536", input, R"({"kind":"keyDown","keyCode":65536})", false},
        {"negative keyCode", input, R"({"kind":"keyDown","keyCode":-1})", false},
        {"dx at the bottom of 64 bits", input, R"({"kind":"move","dx":-9223372036854775808})", true},
        {"keyCode written as 36.0", input, R"({"kind":"keyDown","keyCode":36.0})", true},
        {"keyCode 65536.0", input, R"({"kind":"keyDown","keyCode":65536.0})", false},
        {"dx as a whole double beyond 2^53", input, R"({"kind":"move","dx":1e17})", false},
        {"dx below 64 bits", input, R"({"kind":"move","dx":-9223372036854775809})", false},
        {"kind missing", input, R"({"dx":1})", false},
        {"kind as number", input, R"({"kind":1})", false},
        {"clickCount ignored by the event decoder", input, R"({"kind":"leftDown","clickCount":"two"})", true},
        {"clickCount of the wrong type", button, R"({"kind":"leftDown","clickCount":"two"})", false},
        {"level as integer", brightness, R"({"level":1})", true},
        {"level as exponent", brightness, R"({"level":5e-1})", true},
        {"level too large for a double", brightness, R"({"level":1e400})", false},
        {"level as bool", brightness, R"({"level":true})", false},
        {"level NaN literal", brightness, R"({"level":NaN})", false},
        {"tweaks missing trueTone", tweaks, R"({"nightShift":true})", false},
        {"duplicate keys: the last wins", tweaks, R"({"nightShift":1,"nightShift":true,"trueTone":false})",
         true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.decode(c.payload), c.ok) << c.what << ": " << c.payload;
}

TEST(KGMonitorRecords, OneInputPayloadReadsAsEventAndAsButtonEvent) {
    const std::string payload = R"({"kind":"leftDown","clickCount":2,"dx":4})";
    auto event = KGMonitorInputEvent::decode(payload);
    ASSERT_TRUE(event);
    EXPECT_EQ(*event, (KGMonitorInputEvent{.kind = "leftDown", .dx = 4}));
    auto button = KGMonitorInputButtonEvent::decode(payload);
    ASSERT_TRUE(button);
    EXPECT_EQ(*button, (KGMonitorInputButtonEvent{.kind = "leftDown", .clickCount = 2}));

    auto teardown = KGMonitorTeardown::decode(R"({"reason":"receiver_imac_desktop","extra":true})");
    ASSERT_TRUE(teardown);
    EXPECT_EQ(teardown->reason, "receiver_imac_desktop");
}

TEST(KGMonitorRecords, CursorEqualityComparesEveryField) {
    const KGMonitorCursor a{
        .x = 10, .y = 20, .width = 1920, .height = 1080, .visible = true, .type = 1, .image = 3};
    KGMonitorCursor b = a;
    EXPECT_EQ(a, b);
    b.large = true;
    EXPECT_NE(a, b);
    b = a;
    b.image.reset();
    EXPECT_NE(a, b);
}

TEST(KGMonitorRecords, UnencodableRecordsProduceNoPacket) {
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(KGMonitorBrightness{.level = bad}.encode());
        EXPECT_FALSE(makeMonitorRecordPacket(KGMonitorVolume{.level = bad}));
        KGMonitorDisplayProfile profile{.receiverName = "iMac", .refreshRate = bad};
        EXPECT_FALSE(profile.encode());
    }
    EXPECT_FALSE(KGMonitorClipboard{.text = "broken \xFF utf-8"}.encode());
    EXPECT_TRUE(makeMonitorRecordPacket(KGMonitorClipboard{.text = "fine"}));
}
