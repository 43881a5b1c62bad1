// Buttons that send a person to the desktop's settings: each click opens a window, the desktop's
// own settings program where its entry is installed (a stand-in on PATH, its desktop entry in a
// temporary XDG data folder), else a dialog that says what to do instead. Open Shortcuts always
// adds the commands to bind. The dialogs are drawn in English and Chinese.
#include "SettingsTestKit.h"
#include "platform/Pasteboard.h"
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
        // As the program does: a page this desktop lacks answers with the help dialog.
        SystemSettings::setFallback([](SettingsPage page) {
            QELSettingsHelpDialog::show(page, KGDisplaySenderLanguage::english, QApplication::activeWindow());
        });
    }
    void TearDown() override {
        closeDialogs();
        SystemSettings::setFallback(nullptr);
        SystemSettings::setShared(previousSettings);
        Pasteboard::setShared(previousPasteboard);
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

TEST_F(SettingsButtons, OpenShortcutsWithoutKeyboardSettingsShowsTheCommandsAlone) {
    auto& model = s.start();
    QELGeneralSettings pane(model, model.strings(), nullptr, false);
    pane.show();
    testkit::click(pane, "openShortcuts");
    QWidget* dialog = openDialog("shortcutCommands");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("shortcutsIntro")->text().toStdString(),
              english("sender.shortcuts.intro_no_settings"));
    EXPECT_EQ(openDialog("settingsHelp"), nullptr) << "one window answers the click";
}

TEST_F(SettingsButtons, ArrangeDisplaysOpensTheDisplaySettingsOrSaysHowToArrange) {
    auto& model = s.start();
    model.openDisplaySettings(); // what "Arrange Displays…" in the window and the menu call
    ASSERT_NE(openDialog("settingsHelp"), nullptr);
    EXPECT_EQ(helpBody().toStdString(), english("sender.settings_help.displays.body"));
    EXPECT_TRUE(helpBody().contains("xrandr"));
    closeDialogs();

    apps.install("arandr.desktop", "arandr", "");
    model.openDisplaySettings();
    EXPECT_EQ(apps.startedWith("arandr"), "");
    EXPECT_EQ(openDialog("settingsHelp"), nullptr);
}

TEST_F(SettingsButtons, TheChecklistsCheckInSystemSettingsOpensTheSharingSettingsOrSaysWhatToDo) {
    s.m.hooks.hasBuiltInScreen = [] { return false; };
    s.m.hooks.readSharingState = [] { return QELSharingState{false, std::nullopt}; };
    auto& model = s.start();
    QELGeneralSettings pane(model, model.strings(), nullptr, false);
    pane.show();
    auto& section = *child<QELOnlyIMacSection>(pane, "onlyIMacSection");
    auto* remoteLogin = section.findChild<QWidget*>("onlyIMac-remoteLogin");
    ASSERT_NE(remoteLogin, nullptr);
    ASSERT_TRUE(testkit::eventually([&] {
        QCoreApplication::processEvents();
        auto* fix = remoteLogin->findChild<QWidget*>("fix");
        return fix && fix->isVisible();
    }));
    testkit::click(*remoteLogin, "fix");
    ASSERT_NE(openDialog("settingsHelp"), nullptr);
    EXPECT_EQ(helpBody().toStdString(), english("sender.settings_help.sharing.body"));
    closeDialogs();

    apps.install("gnome-sharing-panel.desktop", "gnome-control-center", "sharing");
    testkit::click(*remoteLogin, "fix");
    EXPECT_EQ(apps.startedWith("gnome-control-center"), "sharing");
}

TEST_F(SettingsButtons, TheInputPanesOpenButtonOpensThePrivacySettingsOrSaysWhatToDo) {
    auto& model = s.start();
    model.setInputRole(QELInputRole::iMacControlsMac);
    s.m.permissions->setOverride(Permissions::Kind::accessibility, false);
    QELInputSettings pane(model, model.strings());
    pane.show();
    testkit::click(pane, "open");
    ASSERT_NE(openDialog("settingsHelp"), nullptr);
    EXPECT_EQ(helpBody().toStdString(), english("sender.settings_help.privacy.body"));
    closeDialogs();

    apps.install("gnome-privacy-panel.desktop", "gnome-control-center", "privacy");
    testkit::click(pane, "open");
    EXPECT_EQ(apps.startedWith("gnome-control-center"), "privacy");
}

// The dialog speaks every language of the language files, the commands' titles too: none of them
// is left in English.
TEST(SettingsDialogs, TheShortcutCommandsAreTitledInTheDialogsLanguage) {
    const auto titles = [](KGDisplaySenderLanguage language) {
        QELShortcutCommandsDialog dialog(language, false, nullptr);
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
        QELShortcutCommandsDialog dialog(KGDisplaySenderLanguage::english, false, nullptr);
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
        for (const auto& [page, name] :
             {std::pair{SettingsPage::displays, "displays"}, std::pair{SettingsPage::privacy, "privacy"},
              std::pair{SettingsPage::sharing, "sharing"},
              std::pair{SettingsPage::loginItems, "login-items"}}) {
            QELSettingsHelpDialog dialog(page, language);
            shoot(dialog, code + "-settings-help-" + name);
        }
        for (const bool opened : {true, false}) {
            QELShortcutCommandsDialog dialog(language, opened, nullptr);
            shoot(dialog, code + "-shortcut-commands" + (opened ? "" : "-alone"));
        }
    }
    // The shortcut commands also in one of the other languages, whose words run longest.
    QELShortcutCommandsDialog german(KGDisplaySenderLanguage::german, true, nullptr);
    shoot(german, "de-shortcut-commands");
    // Its end, where the keyboard-and-mouse titles are the longest.
    german.adjustSize();
    auto* bar = german.findChild<QScrollArea*>("shortcutScroll")->verticalScrollBar();
    bar->setValue(bar->maximum());
    shoot(german, "de-shortcut-commands-end");
}

} // namespace
} // namespace lumivane
