// A new session's state, its status line and console texts in the five languages.
#include "SessionTestKit.h"

#include "platform/UserDefaults.h"
#include "support/KGLocalizationStore.h"

#include <set>

using namespace lumivane;
using namespace lumivane::sessiontest;
using Case = KGDisplaySenderStatusState::Case;

namespace {

class SessionTexts : public SessionFixture {
protected:
    static std::string text(const char* key, KGDisplaySenderLanguage language,
                            const KGLocalizationStore::Values& values = {}) {
        return KGLocalizationStore::shared().string(key, language, values);
    }
};

constexpr KGDisplaySenderLanguage kLanguages[] = {
    KGDisplaySenderLanguage::italian, KGDisplaySenderLanguage::english, KGDisplaySenderLanguage::german,
    KGDisplaySenderLanguage::french, KGDisplaySenderLanguage::chinese};

} // namespace

TEST_F(SessionTexts, ANewSessionIsIdleWithItsDefaultsAndTheRememberedAddress) {
    auto& defaults = UserDefaults::standard();
    defaults.setString(KGDisplaySenderSession::kReceiverIPKey, "169.254.10.2");
    int writes = 0;
    const int token = defaults.addObserver([&](const std::string& key) {
        if (key == KGDisplaySenderSession::kReceiverIPKey) ++writes;
    });
    KGDisplaySenderSession session(KGDisplaySenderLanguage::english, false, false, true, true, false,
                                   environment());
    defaults.removeObserver(token);

    EXPECT_EQ(session.receiverIP(), "169.254.10.2");
    EXPECT_EQ(writes, 0) << "no observer runs during the initialiser";
    EXPECT_EQ(session.statusState().kind(), Case::ready);
    EXPECT_EQ(session.statusText(), "Ready");
    EXPECT_EQ(session.qelSecurity().kind(), QELSecurityState::Kind::none);
    EXPECT_EQ(session.brightness(), 1.0);
    EXPECT_EQ(session.volume(), 0.5);
    EXPECT_EQ(session.capturePreset(), KGDisplayCapturePreset::standard1440p);
    EXPECT_EQ(session.codecPreference(), KGDisplayCodecPreference::automatic);
    EXPECT_EQ(session.captureSource(), KGDisplayCaptureSource::desktopMirror);
    EXPECT_EQ(session.inputControlRole(), KGInputControlRole::off);
    EXPECT_TRUE(session.audioAddonAvailable());
    EXPECT_FALSE(session.receiverSupportsHEVCDecodeHint());
    EXPECT_FALSE(session.hasVerboseLoggingTimer());
    EXPECT_EQ(session.streamResolutionText(),
              "Desktop mirror · 2560 × 1440 · " +
                  detailedTitle(KGDisplayCapturePreset::standard1440p, KGDisplaySenderLanguage::english) +
                  " · H.264");
    EXPECT_EQ(session.receiverPanelText(), "Waiting for the receiver's profile");
    EXPECT_EQ(session.virtualDisplayText(), "Virtual display not created yet");
    EXPECT_EQ(session.captureDisplayText(), "Captured display: n/a");
    EXPECT_EQ(session.displayStateText(), "Display state: n/a");
}

TEST_F(SessionTexts, EveryTextFollowsTheLanguage) {
    auto session = makeSession(KGDisplaySenderLanguage::english);
    session->setStatus(KGDisplaySenderStatusState::connecting("169.254.10.2"));
    EXPECT_EQ(session->statusText(), "Connecting to 169.254.10.2…");
    std::set<std::string> statusLines;
    for (auto language : kLanguages) {
        SCOPED_TRACE(std::string(rawValue(language)));
        session->setLanguage(language);
        EXPECT_EQ(session->statusText(),
                  text("sender.status.connecting", language, {{"ip", "169.254.10.2"}}));
        EXPECT_EQ(session->captureDisplayText(), text("sender.capture_display.na", language));
        EXPECT_EQ(session->displayStateText(), text("sender.display_state.na", language));
        EXPECT_EQ(session->receiverPanelText(), text("sender.waiting_receiver_profile", language));
        EXPECT_NE(session->streamResolutionText().find(text("sender.source.desktop_mirror", language)),
                  std::string::npos);
        EXPECT_EQ(session->streamResolutionText().find("[["), std::string::npos)
            << session->streamResolutionText();
        statusLines.insert(session->statusText());
    }
    EXPECT_EQ(statusLines.size(), 5u);
}

TEST_F(SessionTexts, TheStreamSummaryNamesTheCodecByPresetUntilOneIsInUse) {
    auto session = makeSession();
    session->setCapturePreset(KGDisplayCapturePreset::smooth1800p60);
    EXPECT_TRUE(session->streamResolutionText().ends_with(" · H.264"));
    session->setCapturePreset(KGDisplayCapturePreset::crisp2160p60);
    session->setCaptureSource(KGDisplayCaptureSource::extendedDesktop);
    session->setCodecPreference(KGDisplayCodecPreference::h264);
    EXPECT_EQ(session->streamResolutionText(),
              "Extended desktop · 3840 × 2160 @ 60 · " +
                  detailedTitle(KGDisplayCapturePreset::crisp2160p60, KGDisplaySenderLanguage::english) +
                  " · HEVC");

    // While streaming the running stream's text stays; a codec in use shows at the next refresh.
    session->setStreaming(true);
    const std::string streaming = session->streamResolutionText();
    session->setCapturePreset(KGDisplayCapturePreset::standard1080p);
    EXPECT_EQ(session->streamResolutionText(), streaming);
    session->setActiveCodecName("H.264");
    session->setLanguage(KGDisplaySenderLanguage::english);
    EXPECT_TRUE(session->streamResolutionText().ends_with(" · H.264"));
}

TEST_F(SessionTexts, NotAvailableLinesFollowTheLanguageAndRealLinesStay) {
    auto session = makeSession(KGDisplaySenderLanguage::french);
    session->setCaptureDisplayText(text("sender.capture_display.na", KGDisplaySenderLanguage::french));
    session->setDisplayStateText("Virtual display 7 mirrors the main display");
    session->setLanguage(KGDisplaySenderLanguage::chinese);
    EXPECT_EQ(session->captureDisplayText(),
              text("sender.capture_display.na", KGDisplaySenderLanguage::chinese));
    EXPECT_EQ(session->displayStateText(), "Virtual display 7 mirrors the main display");
}

TEST_F(SessionTexts, TheSubtitleHasOneLinePerKnownPart) {
    auto session = makeSession();
    session->setReceiverIP("   ");
    EXPECT_EQ(session->receiverSubtitle(), "Waiting for the receiver's profile");
    session->setReceiverIP(" 169.254.10.2\n");
    EXPECT_EQ(session->receiverSubtitle(), "Receiver IP: 169.254.10.2\nWaiting for the receiver's profile");
    EXPECT_EQ(session->receiverDisplayName(), "169.254.10.2");

    KGSessionReceiverInfo office;
    office.stableIdentity = "receiver:office";
    office.shortHostName = "office-imac";
    office.networkIP = " 169.254.10.2\n";
    services->receivers = {office};
    EXPECT_EQ(session->receiverDisplayName(), "office-imac");
}
