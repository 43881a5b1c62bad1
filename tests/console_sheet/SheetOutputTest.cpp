// The output and input section offscreen: which rows show for which settings, the codec picker,
// the keyboard-and-mouse group with its bindings editor and warnings, by role and permission.
#include "SheetTestKit.h"
#include "console/sheet/KGInputBindingsView.h"
#include "platform/SystemSettings.h"
#include "testing/StubSettingsApps.h"
#include "ui/kit/QELSettingsHelpDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace lumivane;
using namespace lumivane::sheettest;

namespace {

class SheetOutput : public SheetFixture {
protected:
    QString rowValue(const char* row) {
        auto* widget = find<QWidget>(row);
        return widget ? widget->findChild<QLabel*>("value")->text() : QString();
    }
};

} // namespace

TEST_F(SheetOutput, RenderMatchingShowsOnlyForLargerPresetsOnTheExtendedDesktop) {
    struct Case {
        KGDisplayCaptureSource source;
        KGDisplayCapturePreset preset;
        bool shown;
    };
    const Case cases[] = {
        {KGDisplayCaptureSource::desktopMirror, KGDisplayCapturePreset::standard1440p, false},
        {KGDisplayCaptureSource::extendedDesktop, KGDisplayCapturePreset::standard1080p, false},
        {KGDisplayCaptureSource::extendedDesktop, KGDisplayCapturePreset::smooth1080p60, false},
        {KGDisplayCaptureSource::extendedDesktop, KGDisplayCapturePreset::standard1440p, true},
    };
    open();
    for (const auto& c : cases) {
        session().setCaptureSource(c.source);
        session().setCapturePreset(c.preset);
        EXPECT_EQ(find<QWidget>("renderMatchingRow") != nullptr, c.shown)
            << rawValue(c.source) << " " << rawValue(c.preset);
    }
    session().setMatchRenderToStream(true);
    EXPECT_EQ(rowValue("renderMatchingRow"), "On");
    EXPECT_EQ(rowValue("captureSourceRow").toStdString(), en("sender.source.extended_desktop"));
    service().setLanguage(KGDisplaySenderLanguage::german);
    EXPECT_EQ(rowValue("renderMatchingRow"), "Ein");
    EXPECT_TRUE(texts().contains("Change it under Picture in the tray menu.")) << "hints stay English";
    // Without a tray, picture and sound are in the main window's ≡ menu.
    model().setMenuInTray(false);
    EXPECT_TRUE(
        texts().contains("Change it under Picture in the ≡ menu at the top of Lumivane’s main window."))
        << texts().join(" | ").toStdString();
    EXPECT_FALSE(texts().join(" ").contains("tray"));
}

TEST_F(SheetOutput, CapabilitiesDecideTheSoundRowAndTheKeyboardGroup) {
    session().setInputControlRole(KGInputControlRole::off);
    session().setAudioEnabled(true);
    open();
    EXPECT_EQ(rowValue("streamSoundRow"), "On");
    EXPECT_EQ(rowValue("inputRoleRow"), "Off");
    EXPECT_FALSE(find<QWidget>("gestureRow"));

    f.neighbours->audioRelay = false;
    f.neighbours->inputDockstation = false;
    permissions->setOverride(Permissions::Kind::inputMonitoring, false);
    session().setInputControlRole(KGInputControlRole::senderMaster);
    sheet->refresh();
    EXPECT_FALSE(find<QWidget>("streamSoundRow"));
    for (const char* name : {"inputRoleRow", "gestureRow", "bindingsCard", "warningListenHere"})
        EXPECT_FALSE(find<QWidget>(name)) << name;
}

TEST_F(SheetOutput, TheKeyboardGroupFollowsTheRoleAndThePermissions) {
    struct Case {
        const char* what;
        KGInputControlRole role;
        bool listenHere, trustedHere;
        std::optional<bool> accessibilityThere, listenThere;
        std::vector<const char*> shown;
    };
    const Case cases[] = {
        {"off", KGInputControlRole::off, false, false, false, false, {}},
        {"sender, all granted", KGInputControlRole::senderMaster, true, true, true, true, {"gestureRow"}},
        {"sender, nothing granted",
         KGInputControlRole::senderMaster,
         false,
         false,
         false,
         false,
         {"gestureRow", "warningListenHere", "warningAccessibilityThere"}},
        {"sender, receiver silent", KGInputControlRole::senderMaster, true, true, {}, {}, {"gestureRow"}},
        {"receiver, all granted",
         KGInputControlRole::receiverMaster,
         true,
         true,
         true,
         true,
         {"bindingsCard"}},
        {"receiver, nothing granted",
         KGInputControlRole::receiverMaster,
         false,
         false,
         false,
         false,
         {"bindingsCard", "warningAccessibilityHere", "warningListenThere"}},
    };
    const char* all[] = {"gestureRow",
                         "bindingsCard",
                         "warningListenHere",
                         "warningAccessibilityThere",
                         "warningAccessibilityHere",
                         "warningListenThere"};
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        permissions->setOverride(Permissions::Kind::inputMonitoring, c.listenHere);
        permissions->setOverride(Permissions::Kind::accessibility, c.trustedHere);
        session().setReceiverAccessibilityTrustedHint(c.accessibilityThere);
        session().setReceiverInputMonitoringTrustedHint(c.listenThere);
        session().setInputControlRole(c.role);
        for (const char* name : all) {
            const bool expected = std::find_if(c.shown.begin(), c.shown.end(), [&](const char* s) {
                                      return std::string(s) == name;
                                  }) != c.shown.end();
            EXPECT_EQ(find<QWidget>(name) != nullptr, expected) << name;
        }
        EXPECT_EQ(find<KGInputBindingsView>("bindings") != nullptr,
                  c.role == KGInputControlRole::receiverMaster);
    }
    // The cards about this computer act; those about the receiver only tell.
    session().setInputControlRole(KGInputControlRole::senderMaster);
    ASSERT_TRUE(find<QWidget>("warningListenHere"));
    EXPECT_EQ(find<QWidget>("warningListenHere")->findChild<QPushButton*>("warningAction")->text(),
              "Open Permissions");
    EXPECT_FALSE(find<QWidget>("warningAccessibilityThere")->findChild<QPushButton*>("warningAction"));
}

TEST_F(SheetOutput, TheBindingsEditorIsTheSessionsAndSpeaksTheConsoleLanguage) {
    session().setInputBindings(
        {KGInputBinding::make({123, 3}, {123, 1}), KGInputBinding::make({124, 3}, {124, 1})});
    session().setInputControlRole(KGInputControlRole::receiverMaster);
    open();
    auto* bindings = find<KGInputBindingsView>("bindings");
    ASSERT_TRUE(bindings);
    EXPECT_EQ(bindings->findChildren<QWidget*>("binding").size(), 2);
    EXPECT_TRUE(texts().contains(QString::fromUtf8("⌃⌥←")));
    EXPECT_TRUE(texts().contains(QString::fromStdString(en("sender.input_bindings.title"))));
    service().setLanguage(KGDisplaySenderLanguage::chinese);
    EXPECT_TRUE(texts().contains(QString::fromStdString(KGLocalizationStore::shared().string(
        "sender.input_bindings.title", KGDisplaySenderLanguage::chinese))));
}

TEST_F(SheetOutput, TheCodecIsChosenWhileIdleAndTheGestureWhileConnected) {
    session().setInputControlRole(KGInputControlRole::senderMaster);
    open();
    auto* codec = find<QComboBox>("codec");
    ASSERT_EQ(codec->count(), 3);
    EXPECT_EQ(codec->itemText(2).toStdString(), en("sender.codec.hevc"));
    EXPECT_TRUE(codec->isEnabled());
    QTest::keyClick(codec, Qt::Key_End);
    EXPECT_EQ(session().codecPreference(), KGDisplayCodecPreference::hevc);
    EXPECT_EQ(codec->currentIndex(), 2);
    EXPECT_TRUE(texts().contains(QString::fromStdString(en("sender.codec.hint.hevc"))));
    EXPECT_FALSE(find<QComboBox>("gestureMode")->isEnabled()) << "not connected";

    session().setStreaming(true);
    EXPECT_FALSE(codec->isEnabled());
}

namespace lumivane::sheettest {
namespace {

class SheetPrivacyButtons : public SheetFixture {
protected:
    void SetUp() override {
        SheetFixture::SetUp();
        previousSettings = SystemSettings::setShared(nullptr); // the desktop's own
        // As the program answers a page the desktop has no program for.
        SystemSettings::setFallback([this](SettingsPage page) {
            QELSettingsHelpDialog::answer(page, service().language(), model().desktopPlaces(),
                                          [this] { model().showPermissions(); });
        });
    }
    void TearDown() override {
        SystemSettings::setFallback(nullptr);
        SystemSettings::setShared(previousSettings);
        SheetFixture::TearDown();
    }
    void clickAction(const char* card) {
        QApplication::processEvents(); // the card just shown gets its place first
        QWidget* warning = find<QWidget>(card);
        ASSERT_TRUE(warning) << card;
        QTest::mouseClick(warning->findChild<QPushButton*>("warningAction"), Qt::LeftButton);
        QApplication::processEvents();
    }

    testkit::StubSettingsApps apps;
    std::shared_ptr<SystemSettings> previousSettings;
};

} // namespace

// No desktop's privacy settings govern what the program needs, even where one is installed: each
// button opens the Permissions window, which names the cause.
TEST_F(SheetPrivacyButtons, EachOpensThePermissionsWindow) {
    apps.install("gnome-privacy-panel.desktop", "gnome-control-center", "privacy");
    open().show();
    const struct {
        const char* card;
        KGInputControlRole role;
        Permissions::Kind missing;
    } cases[] = {
        {"warningListenHere", KGInputControlRole::senderMaster, Permissions::Kind::inputMonitoring},
        {"warningAccessibilityHere", KGInputControlRole::receiverMaster, Permissions::Kind::accessibility},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.card);
        model().setShowingPermissionAssistant(false);
        permissions->setOverride(c.missing, false);
        session().setInputControlRole(c.role);
        sheet->refresh();
        clickAction(c.card);
        EXPECT_TRUE(service().showingPermissionAssistant());
        permissions->setOverride(c.missing, std::nullopt);
    }
    EXPECT_EQ(apps.startedWith("gnome-control-center", false), std::nullopt);
}

} // namespace lumivane::sheettest
