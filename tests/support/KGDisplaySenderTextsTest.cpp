#include "support/KGDisplaySenderL10n.h"
#include "support/KGDisplaySenderLanguage.h"
#include "support/KGDisplaySenderStatusState.h"
#include "support/KGLocalizationStore.h"

#include "platform/UserDefaultsStores.h"
#include "testing/SharedTexts.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace lumivane;
using L = KGDisplaySenderLanguage;
using S = KGDisplaySenderStatusState;
namespace T = lumivane::KGDisplaySenderL10n;

TEST(KGDisplaySenderLanguage, OnlyStoredEnglishLoadsAsEnglishEverythingElseAsChinese) {
    MemoryUserDefaults defaults;
    EXPECT_EQ(KGDisplaySenderLanguageStorage::load(defaults), L::chinese);
    for (L language : allCases<L>()) {
        KGDisplaySenderLanguageStorage::persist(language, defaults);
        EXPECT_EQ(defaults.string("qv.kgdisplaysender.language"), std::string(rawValue(language)));
        EXPECT_EQ(KGDisplaySenderLanguageStorage::load(defaults),
                  language == L::english ? L::english : L::chinese);
    }
    for (const char* stored : {"", "English", "en"}) {
        defaults.setString("qv.kgdisplaysender.language", stored);
        EXPECT_EQ(KGDisplaySenderLanguageStorage::load(defaults), L::chinese) << stored;
    }
    defaults.setInteger("qv.kgdisplaysender.language", 1);
    EXPECT_EQ(KGDisplaySenderLanguageStorage::load(defaults), L::chinese);
}

TEST(KGDisplaySenderLanguage, PersistsInTheStandardDefaultsFile) {
    KGDisplaySenderLanguageStorage::persist(L::english);
    EXPECT_EQ(KGDisplaySenderLanguageStorage::load(), L::english);
    EXPECT_EQ(fileCode(L::italian), "it");
    EXPECT_EQ(fileCode(L::chinese), "zh");
}

namespace {
// Points the shared store at language files written by the test.
class SharedTextsTest : public ::testing::Test {
protected:
    testkit::TempDir dir;

    void write(const std::string& code, const std::string& json) {
        std::ofstream(dir.path() / (code + ".json"), std::ios::binary) << json;
    }
    void SetUp() override {
        KGLocalizationStoreTestAccess::lookIn([this](std::string_view code) {
            return std::vector<std::filesystem::path>{dir.path() / (std::string(code) + ".json")};
        });
    }
    void TearDown() override {
        KGLocalizationStoreTestAccess::lookIn(&KGLocalizationStore::defaultCandidates);
    }
};
} // namespace

TEST_F(SharedTextsTest, CaptureSourceIsLowerCasedWhenStartingExceptInGerman) {
    const char* json = R"({"sender.source.extended_desktop": "Bureau Étendu",
                           "sender.status.starting_capture": "start %{source} %{resolution}",
                           "sender.status.capture_active": "active %{source} %{resolution} %{codec}"})";
    write("fr", json);
    write("de", R"({"sender.source.extended_desktop": "Erweiterter Schreibtisch",
                    "sender.status.starting_capture": "Start %{source} %{resolution}"})");
    write("en", R"({"sender.source.desktop_mirror": "Desktop Mirror",
                    "sender.status.starting_capture": "start %{source} %{resolution}"})");

    const auto extended = KGDisplayCaptureSource::extendedDesktop;
    EXPECT_EQ(S::startingCapture("2560 × 1440", extended).text(L::french), "start bureau étendu 2560 × 1440");
    EXPECT_EQ(S::startingCapture("2560 × 1440", extended).text(L::german),
              "Start Erweiterter Schreibtisch 2560 × 1440");
    EXPECT_EQ(S::captureActive("2560 × 1440", "HEVC", extended).text(L::french),
              "active Bureau Étendu 2560 × 1440 HEVC");
    EXPECT_EQ(S::startingCapture("1920 × 1080", KGDisplayCaptureSource::desktopMirror).text(L::english),
              "start desktop mirror 1920 × 1080");
}

TEST_F(SharedTextsTest, MissingStatusKeyFallsBackToEnglishThenToTheBracketedKey) {
    write("it", R"({"sender.status.ready": "Pronto"})");
    EXPECT_EQ(S::connecting("10.0.0.2").text(L::italian), "[[sender.status.connecting]]");
    write("en", R"({"sender.status.connecting": "Connecting to %{ip}"})");
    KGLocalizationStoreTestAccess::lookIn([this](std::string_view code) {
        return std::vector<std::filesystem::path>{dir.path() / (std::string(code) + ".json")};
    });
    EXPECT_EQ(S::connecting("10.0.0.2").text(L::italian), "Connecting to 10.0.0.2");
    EXPECT_EQ(S().text(L::italian), "Pronto");
}

TEST_F(SharedTextsTest, PayloadsFillTheirNamedPlaceholders) {
    write("en", R"({
        "sender.status.connection_failed": "failed: %{error}",
        "sender.status.no_shareable_display": "none: %{details}",
        "sender.receiver_summary": "%{name} %{panelWidth}x%{panelHeight} %{modeWidth}x%{modeHeight}",
        "sender.virtual_display_summary": "%{name} #%{id}",
        "sender.multi_session_summary_streaming": "%{active}/%{total} streaming",
        "sender.multi_session_summary_connected": "%{active}/%{total} connected",
        "sender.session_title": "Session %{index}",
        "sender.codec.hint.h264": "h264 hint",
        "sender.capture_display.scdisplay": "sc %{id}",
        "sender.capture_display.cgdisplaystream": "cg %{id}"})");
    EXPECT_EQ(S::connectionFailed("timed out").text(L::english), "failed: timed out");
    EXPECT_EQ(S::noShareableDisplay("no displays").text(L::english), "none: no displays");
    struct Profile {
        std::string receiverName = "iMac";
        int panelWidth = 5120, panelHeight = 2880, modeWidth = 2560, modeHeight = 1440;
    };
    EXPECT_EQ(T::receiverSummary(Profile{}, L::english), "iMac 5120x2880 2560x1440");
    EXPECT_EQ(T::virtualDisplaySummary("Lumivane", 4294967295u, L::english), "Lumivane #4294967295");
    EXPECT_EQ(T::multiSessionSummaryStreaming(L::english, 1, 2), "1/2 streaming");
    EXPECT_EQ(T::multiSessionSummaryConnected(L::english, 0, 3), "0/3 connected");
    EXPECT_EQ(T::sessionTitle(L::english, 3), "Session 3");
    EXPECT_EQ(T::sessionTitle(L::english, -1), "Session -1");
    EXPECT_EQ(T::codecPreferenceHint(KGDisplayCodecPreference::h264, L::english), "h264 hint");
    EXPECT_EQ(T::codecPreferenceHint(KGDisplayCodecPreference::hevc, L::english),
              "[[sender.codec.hint.hevc]]");
    EXPECT_EQ(T::captureDisplaySCDisplay(L::english, 7), "sc 7");
    EXPECT_EQ(T::captureDisplayCGDisplayStream(L::english, 8), "cg 8");
}

TEST(KGDisplaySenderStatusState, EveryStateHasAShippedTextInEveryLanguage) {
    EXPECT_EQ(S(), S(S::Case::ready));
    EXPECT_EQ(statusKey(S::Case::captureStartedWaitingFirstFrame),
              "sender.status.capture_started_waiting_first_frame");
    const std::vector<S> states = {S::connecting("a"),
                                   S::connectionFailed("e"),
                                   S::connectionClosed("e"),
                                   S::startingCapture("r", KGDisplayCaptureSource::extendedDesktop),
                                   S::captureActive("r", "HEVC", KGDisplayCaptureSource::desktopMirror),
                                   S::captureError("e"),
                                   S::captureDesktopError("e"),
                                   S::noShareableDisplay("d")};
    std::vector<S> all = states;
    for (int c = static_cast<int>(S::Case::ready); c < S::kCaseCount; ++c)
        all.emplace_back(static_cast<S::Case>(c));
    ASSERT_EQ(all.size(), static_cast<size_t>(S::kCaseCount));
    for (L language : allCases<L>())
        for (const S& state : all) {
            const std::string text = state.text(language);
            EXPECT_EQ(text.find("[["), std::string::npos) << state.key() << " " << rawValue(language);
            EXPECT_EQ(text.find("%{"), std::string::npos) << state.key() << " " << rawValue(language);
        }
}
