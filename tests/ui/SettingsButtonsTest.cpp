// Buttons that send a person to the desktop's settings: each click opens a window, the desktop's
// own settings program where its entry is installed (a stand-in on PATH, its desktop entry in a
// temporary XDG data folder), else a dialog that says what to do instead, in the words of this
// desktop (X11, GNOME, GNOME on Wayland); the privacy page is always the Permissions window. Open
// Shortcuts always adds the commands to bind. The dialogs are drawn in English and Chinese.
#include "SettingsTestKit.h"
#include "model/QELTexts.h"
#include "platform/Pasteboard.h"
#include "platform/SessionBackend.h"
#include "platform/SystemSettings.h"
#include "platform/sim/MemoryPasteboard.h"
#include "support/KGLocalizationStore.h"
#include "testing/Eventually.h"
#include "testing/StubSettingsApps.h"
#include "ui/kit/QELSettingsHelpDialog.h"
#include "ui/settings/QELGeneralSettings.h"
#include "ui/settings/QELInputSettings.h"
#include "ui/settings/QELOnlyIMacSection.h"
#include "ui/settings/QELShortcutCommandsDialog.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace lumivane {
namespace {

using testkit::child;

// The dialog of that name a click opened, if one is showing.
QWidget* openDialog(const char* name) {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == name && window->isVisible()) return window;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = window->findChild<QWidget*>(name); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

void closeDialogs() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == "settingsHelp" || window->objectName() == "shortcutCommands")
            window->close();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

std::string english(const std::string& key) {
    return KGLocalizationStore::shared().string(key, KGDisplaySenderLanguage::english);
}

class SettingsButtons : public ::testing::Test {
protected:
    void SetUp() override {
        previousSettings = SystemSettings::setShared(nullptr); // the desktop's own
        previousPasteboard = Pasteboard::setShared(pasteboard);
        // As the program does: a page this desktop lacks answers with the help dialog, the privacy
        // page with the Permissions window.
        SystemSettings::setFallback([this](SettingsPage page) {
            QELSettingsHelpDialog::answer(
                page, KGDisplaySenderLanguage::english, s.m.model->desktopPlaces(),
                [this] { ++permissionsShown; }, QApplication::activeWindow());
        });
    }
    void TearDown() override {
        closeDialogs();
        SystemSettings::setFallback(nullptr);
        SystemSettings::setShared(previousSettings);
        Pasteboard::setShared(previousPasteboard);
        setCurrentSessionBackend(SessionBackend::x11);
        ::unsetenv("XDG_CURRENT_DESKTOP");
    }
    QString helpBody() {
        QWidget* dialog = openDialog("settingsHelp");
        return dialog ? dialog->findChild<QLabel*>("settingsHelpBody")->text() : QString();
    }

    testkit::StubSettingsApps apps;
    testkit::SettingsFixture s;
    std::shared_ptr<MemoryPasteboard> pasteboard = std::make_shared<MemoryPasteboard>();
    std::shared_ptr<SystemSettings> previousSettings;
    std::shared_ptr<Pasteboard> previousPasteboard;
    int permissionsShown = 0;
};

TEST_F(SettingsButtons, OpenShortcutsOpensTheKeyboardSettingsAndTheCommands) {
    apps.install("gnome-keyboard-panel.desktop", "gnome-control-center", "keyboard");
    auto& model = s.start();
    QELGeneralSettings pane(model, model.strings(), nullptr, false);
    pane.show();
    testkit::click(pane, "openShortcuts");
    EXPECT_EQ(apps.startedWith("gnome-control-center"), "keyboard");
    QWidget* dialog = openDialog("shortcutCommands");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("shortcutsIntro")->text().toStdString(),
              english("sender.shortcuts.intro_settings"));

    // Every intent has a command, and Copy puts it on the clipboard as it stands.
    QStringList commands;
    for (auto* field : dialog->findChildren<QLabel*>("command"))
        commands << field->text();
    EXPECT_TRUE(
        commands.contains("gdbus call --session --dest io.lumivane.Sender --object-path /io/lumivane/Sender "
                          "--method io.lumivane.Sender1.SetPicture smooth4K60"));
    EXPECT_TRUE(
        commands.contains("gdbus call --session --dest io.lumivane.Sender --object-path /io/lumivane/Sender "
                          "--method io.lumivane.Sender1.UseAsDisplay \"\""));
    for (const char* method : {"Disconnect", "SetSound", "SetDisplayMode", "SetInput", "ReadStatus"})
        EXPECT_TRUE(commands.join("\n").contains(QString("io.lumivane.Sender1.") + method)) << method;
    auto* copy = dialog->findChildren<QPushButton*>("copyCommand").front();
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(pasteboard->string(), commands.front().toStdString());
    EXPECT_EQ(copy->text().toStdString(), english("sender.shortcuts.copied"));
}

// Without keyboard settings the commands show alone, with where this desktop binds keys: GNOME's
// Settings once installed, elsewhere the window manager's own.
TEST_F(SettingsButtons, OpenShortcutsWithoutKeyboardSettingsShowsTheCommandsAlone) {
    auto& model = s.start();
    for (const auto& [desktop, intro] : {std::pair{"", "sender.shortcuts.intro_no_settings"},
                                         std::pair{"GNOME", "sender.shortcuts.intro_no_settings.gnome"}}) {
        SCOPED_TRACE(desktop);
        ::setenv("XDG_CURRENT_DESKTOP", desktop, 1);
        QELGeneralSettings pane(model, model.strings(), nullptr, false);
        pane.show();
        testkit::click(pane, "openShortcuts");
        QWidget* dialog = openDialog("shortcutCommands");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->findChild<QLabel*>("shortcutsIntro")->text().toStdString(), english(intro));
        EXPECT_EQ(openDialog("settingsHelp"), nullptr) << "one window answers the click";
        closeDialogs();
    }
}

TEST_F(SettingsButtons, ArrangeDisplaysOpensTheDisplaySettingsOrSaysHowToArrange) {
    auto& model = s.start();
    model.openDisplaySettings(); // what "Arrange Displays…" in the window and the menu call
    ASSERT_NE(openDialog("settingsHelp"), nullptr);
    EXPECT_EQ(helpBody().toStdString(), english("sender.settings_help.displays.body"));
    EXPECT_TRUE(helpBody().contains("xrandr"));
    closeDialogs();

    // No X tool moves the monitors of GNOME's compositor: its Settings › Displays does.
    setCurrentSessionBackend(SessionBackend::gnomeWayland);
    model.openDisplaySettings();
    ASSERT_NE(openDialog("settingsHelp"), nullptr);
    EXPECT_EQ(helpBody().toStdString(), english("sender.settings_help.displays.body.gnome_wayland"));
    EXPECT_TRUE(helpBody().contains("Settings › Displays"));
    EXPECT_FALSE(helpBody().contains("xrandr"));
    closeDialogs();
    setCurrentSessionBackend(SessionBackend::x11);

    apps.install("arandr.desktop", "arandr", "");
    model.openDisplaySettings();
    EXPECT_EQ(apps.startedWith("arandr"), "");
    EXPECT_EQ(openDialog("settingsHelp"), nullptr);
}

// Elsewhere the button names no settings program; on GNOME it names the page of its Settings.
TEST_F(SettingsButtons, TheChecklistsSharingButtonOpensTheSharingSettingsOrSaysWhatToDo) {
    s.m.hooks.hasBuiltInScreen = [] { return false; };
    s.m.hooks.readSharingState = [] { return QELSharingState{false, std::nullopt}; };
    auto& model = s.start();
    const struct {
        const char* desktop; // XDG_CURRENT_DESKTOP; none when null
        const char* button;
        const char* body;
    } cases[] = {
        {nullptr, "settings.only_receiver.check_sharing", "sender.settings_help.sharing.body"},
        {"ubuntu:GNOME", "settings.only_receiver.check_sharing.gnome",
         "sender.settings_help.sharing.body.gnome"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop ? c.desktop : "no desktop named");
        if (c.desktop) ::setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
        QELGeneralSettings pane(model, model.strings(), nullptr, false);
        pane.show();
        auto& section = *child<QELOnlyIMacSection>(pane, "onlyIMacSection");
        auto* remoteLogin = section.findChild<QWidget*>("onlyIMac-remoteLogin");
        ASSERT_NE(remoteLogin, nullptr);
        QPushButton* fix = nullptr;
        ASSERT_TRUE(testkit::eventually([&] {
            QCoreApplication::processEvents();
            fix = remoteLogin->findChild<QPushButton*>("fix");
            return fix && fix->isVisible();
        }));
        EXPECT_EQ(fix->text().toStdString(), english(c.button));
        testkit::click(*remoteLogin, "fix");
        ASSERT_NE(openDialog("settingsHelp"), nullptr);
        EXPECT_EQ(helpBody().toStdString(), english(c.body));
        closeDialogs();
    }

    apps.install("gnome-sharing-panel.desktop", "gnome-control-center", "sharing");
    QELGeneralSettings pane(model, model.strings(), nullptr, false);
    pane.show();
    auto* remoteLogin =
        child<QELOnlyIMacSection>(pane, "onlyIMacSection")->findChild<QWidget*>("onlyIMac-remoteLogin");
    ASSERT_TRUE(testkit::eventually([&] {
        QCoreApplication::processEvents();
        auto* fix = remoteLogin->findChild<QWidget*>("fix");
        return fix && fix->isVisible();
    }));
    testkit::click(*remoteLogin, "fix");
    EXPECT_EQ(apps.startedWith("gnome-control-center"), "sharing");
}

// No desktop's privacy settings govern what the program needs, even where they are installed.
TEST_F(SettingsButtons, TheInputPanesOpenButtonOpensThePermissionsWindow) {
    apps.install("gnome-privacy-panel.desktop", "gnome-control-center", "privacy");
    auto& model = s.start();
    model.setInputRole(QELInputRole::iMacControlsMac);
    s.m.permissions->setOverride(Permissions::Kind::accessibility, false);
    QELInputSettings pane(model, model.strings());
    pane.show();
    testkit::click(pane, "open");
    EXPECT_EQ(permissionsShown, 1);
    EXPECT_EQ(openDialog("settingsHelp"), nullptr) << "one window answers the click";
    EXPECT_EQ(apps.startedWith("gnome-control-center", false), std::nullopt);
}

// The dialog speaks every language of the language files, the commands' titles too: none of them
// is left in English.
TEST(SettingsDialogs, TheShortcutCommandsAreTitledInTheDialogsLanguage) {
    const auto titles = [](KGDisplaySenderLanguage language) {
        QELShortcutCommandsDialog dialog(language, false, {}, nullptr);
        QStringList out;
        for (auto* title : dialog.findChildren<QLabel*>("commandTitle"))
            out << title->text();
        return out;
    };
    const QStringList inEnglish = titles(KGDisplaySenderLanguage::english);
    ASSERT_FALSE(inEnglish.isEmpty());
    EXPECT_TRUE(inEnglish.contains("Set Picture to Smooth · 4K 60")) << inEnglish.join(" | ").toStdString();
    for (const auto language : {KGDisplaySenderLanguage::italian, KGDisplaySenderLanguage::german,
                                KGDisplaySenderLanguage::french, KGDisplaySenderLanguage::chinese}) {
        SCOPED_TRACE(std::string(fileCode(language)));
        const QStringList translated = titles(language);
        ASSERT_EQ(translated.size(), inEnglish.size());
        for (qsizetype i = 0; i < translated.size(); ++i) {
            EXPECT_FALSE(translated[i].isEmpty() || translated[i].contains("[["));
            EXPECT_NE(translated[i], inEnglish[i]);
        }
    }
}

// The commands show in a fixed-width font at the size of the titles, set without Qt's warning of a
// point size <= 0 (the text styles are in pixels).
TEST(SettingsDialogs, TheCommandsTakeTheTitlesSizeInAFixedWidthFont) {
    static QStringList warnings;
    warnings.clear();
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { warnings << message; });
    {
        QELShortcutCommandsDialog dialog(KGDisplaySenderLanguage::english, false, {}, nullptr);
        const auto commands = dialog.findChildren<QLabel*>("command");
        ASSERT_FALSE(commands.isEmpty());
        const QFont title = dialog.findChild<QLabel*>("commandTitle")->font();
        for (auto* command : commands) {
            EXPECT_EQ(QFontInfo(command->font()).pixelSize(), QFontInfo(title).pixelSize());
            EXPECT_EQ(command->font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
        }
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings.join(" | "), QString());
}

TEST(SettingsDialogs, PicturesInBothLanguages) {
    const auto shoot = [](QDialog& dialog, const QString& name) {
        const QImage image = testkit::render(dialog, 2.0);
        EXPECT_TRUE(testkit::hasContent(image)) << name.toStdString();
        EXPECT_TRUE(testkit::cutTexts(dialog).isEmpty())
            << testkit::cutTexts(dialog).join(" | ").toStdString();
        EXPECT_FALSE(testkit::visibleTexts(dialog).join(" ").contains("[[")) << name.toStdString();
        testkit::saveShot(image, name + ".png");
    };
    for (const auto language : {KGDisplaySenderLanguage::english, KGDisplaySenderLanguage::chinese}) {
        const QString code = language == KGDisplaySenderLanguage::chinese ? "zh" : "en";
        QELDesktopPlaces gnomeWayland, portal;
        gnomeWayland.gnomeWayland = gnomeWayland.gnome = true;
        portal.portal = true;
        for (const auto& [places, desktop] :
             {std::pair{QELDesktopPlaces{}, ""}, std::pair{gnomeWayland, "-gnome"},
              std::pair{portal, "-portal"}})
            for (const auto& [page, name] :
                 {std::pair{SettingsPage::displays, "displays"}, std::pair{SettingsPage::sharing, "sharing"},
                  std::pair{SettingsPage::loginItems, "login-items"}}) {
                QELSettingsHelpDialog dialog(*QELDesktopWords::settingsHelp(page, places), language);
                shoot(dialog, code + "-settings-help-" + name + desktop);
            }
        for (const bool opened : {true, false}) {
            QELShortcutCommandsDialog dialog(language, opened, {}, nullptr);
            shoot(dialog, code + "-shortcut-commands" + (opened ? "" : "-alone"));
        }
        QELShortcutCommandsDialog onGnome(language, false, gnomeWayland, nullptr);
        shoot(onGnome, code + "-shortcut-commands-alone-gnome");
    }
    // The shortcut commands also in one of the other languages, whose words run longest.
    QELShortcutCommandsDialog german(KGDisplaySenderLanguage::german, true, {}, nullptr);
    shoot(german, "de-shortcut-commands");
    // Its end, where the keyboard-and-mouse titles are the longest.
    german.adjustSize();
    auto* bar = german.findChild<QScrollArea*>("shortcutScroll")->verticalScrollBar();
    bar->setValue(bar->maximum());
    shoot(german, "de-shortcut-commands-end");
}

} // namespace
} // namespace lumivane
