#include "support/KGStreamSettings.h"

#include "platform/UserDefaultsRecords.h"
#include "platform/UserDefaultsStores.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace lumivane;
using R = KGInputControlRole;

template <class E> void expectRawValuesRoundTrip(std::initializer_list<const char*> names) {
    const auto cases = allCases<E>();
    ASSERT_EQ(cases.size(), names.size());
    size_t i = 0;
    for (const char* name : names) {
        EXPECT_EQ(rawValue(cases[i]), name);
        EXPECT_EQ(fromRawValue<E>(name), cases[i]);
        std::string upper = name;
        upper[0] = static_cast<char>(std::toupper(upper[0]));
        EXPECT_FALSE(fromRawValue<E>(upper)) << upper;
        ++i;
    }
    for (const char* other : {"", "none", " off", "automatic ", "HEVC"}) {
        if (std::find(names.begin(), names.end(), std::string_view(other)) == names.end()) {
            EXPECT_FALSE(fromRawValue<E>(other)) << other;
        }
    }
}

TEST(KGStreamSettings, RawValuesAreTheExactCaseNamesInDeclarationOrder) {
    expectRawValuesRoundTrip<KGDisplayCodecPreference>({"automatic", "h264", "hevc"});
    expectRawValuesRoundTrip<KGDisplayCaptureSource>({"desktopMirror", "extendedDesktop"});
    expectRawValuesRoundTrip<KGInputControlRole>({"off", "senderMaster", "receiverMaster"});
    expectRawValuesRoundTrip<KGInputGestureMode>({"native", "relayToSlave"});
}

TEST(KGStreamSettings, CodecPreferenceIsOneJsonStringAndRejectsAnythingElse) {
    EXPECT_EQ(nlohmann::json(KGDisplayCodecPreference::hevc).dump(), "\"hevc\"");
    EXPECT_EQ(nlohmann::json::parse("\"h264\"").get<KGDisplayCodecPreference>(),
              KGDisplayCodecPreference::h264);
    for (const char* bad : {"\"H264\"", "1", "null", "[\"hevc\"]", "\"\""})
        EXPECT_THROW(nlohmann::json::parse(bad).get<KGDisplayCodecPreference>(), nlohmann::json::exception)
            << bad;

    MemoryUserDefaults defaults;
    defaults.setEncoded("codec", KGDisplayCodecPreference::automatic);
    EXPECT_EQ(defaults.decoded<KGDisplayCodecPreference>("codec"), KGDisplayCodecPreference::automatic);
    defaults.setData("codec", {'"', 'x', '"'});
    EXPECT_FALSE(defaults.decoded<KGDisplayCodecPreference>("codec"));
}

TEST(KGInputControlRole, CursorCaptureChangesOnlyOnASwitchIntoOrOutOfSenderMaster) {
    struct Case {
        R from, to;
        bool largeCursor, receiverDraws, expected;
    };
    for (const Case& c : std::vector<Case>{
             {R::off, R::senderMaster, false, true, true},
             {R::off, R::senderMaster, true, true, false},
             {R::off, R::senderMaster, false, false, false},
             {R::senderMaster, R::receiverMaster, false, true, true},
             {R::senderMaster, R::off, false, true, true},
             {R::receiverMaster, R::off, false, true, false},
             {R::off, R::receiverMaster, false, true, false},
             {R::senderMaster, R::senderMaster, false, true, false},
         }) {
        EXPECT_EQ(changesCursorCaptureMode(c.to, c.from, c.largeCursor, c.receiverDraws), c.expected)
            << rawValue(c.from) << " -> " << rawValue(c.to) << " large=" << c.largeCursor
            << " draws=" << c.receiverDraws;
    }
}
