// The General pane: the language picker over the service and without one, open at login with its
// disabling rule, hint and approval link, automatic connection, and the update-check value.
#include "SettingsTestKit.h"
#include "ui/settings/QELGeneralSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <gtest/gtest.h>

namespace lumivane {
namespace {

using testkit::child;

TEST(GeneralSettings, ThePickerShowsTheServiceLanguageAndMarksNeitherForOthers) {
    const std::pair<KGDisplaySenderLanguage, int> cases[] = {{KGDisplaySenderLanguage::chinese, 0},
                                                             {KGDisplaySenderLanguage::english, 1},
                                                             {KGDisplaySenderLanguage::italian, -1},
                                                             {KGDisplaySenderLanguage::german, -1},
                                                             {KGDisplaySenderLanguage::french, -1}};
    for (const auto& [language, index] : cases) {
        testkit::SettingsFixture s;
        auto& model = s.start();
        s.m.f.service().setLanguage(language);
        QELGeneralSettings pane(model, model.strings(), nullptr, false);
        auto* picker = child<QComboBox>(pane, "languagePicker");
        EXPECT_EQ(picker->currentIndex(), index) << static_cast<int>(language);
        // The labels are Chinese only for Chinese.
        EXPECT_EQ(testkit::visibleTexts(pane).contains("语言"), language == KGDisplaySenderLanguage::chinese);
    }
}

TEST(GeneralSettings, ChoosingByKeysWritesTheServiceLanguage) {
    testkit::SettingsFixture s;
    auto& model = s.start();
    s.m.f.service().setLanguage(KGDisplaySenderLanguage::english);
    QELGeneralSettings pane(model, model.strings(), nullptr, false);
    auto* picker = child<QComboBox>(pane, "languagePicker");
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Up);
    EXPECT_EQ(s.m.f.service().language(), KGDisplaySenderLanguage::chinese);
    EXPECT_EQ(picker->currentIndex(), 0);
}

TEST(GeneralSettings, WithoutAServiceThePickerFollowsTheTextsAndIgnoresChoices) {
    QELSenderModel model{QELSenderModel::Preview{}};
    for (bool zh : {false, true}) {
        QELGeneralSettings pane(model, QELStrings(zh), nullptr, false);
        auto* picker = child<QComboBox>(pane, "languagePicker");
        EXPECT_EQ(picker->currentText(), zh ? "简体中文" : "English");
        picker->setFocus();
        QTest::keyClick(picker, zh ? Qt::Key_Down : Qt::Key_Up);
        EXPECT_EQ(picker->currentText(), zh ? "简体中文" : "English");
    }
}

TEST(GeneralSettings, OpenAtLoginIsDisabledOnlyWhileOffAndUnavailable) {
    struct Case {
        bool on, unavailable, approval;
        bool enabled, hint, link;
    };
    const Case cases[] = {
        {false, true, false, false, true, false},
        {true, true, false, true, false, false}, // registered earlier: can still be turned off
        {true, false, true, true, false, true},
        {false, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        QELSenderModel::Preview preview;
        preview.launchAtLogin = c.on;
        preview.launchAtLoginUnavailable = c.unavailable;
        preview.launchAtLoginNeedsApproval = c.approval;
        QELSenderModel model(preview);
        QELGeneralSettings pane(model, QELStrings(false), nullptr, false);
        auto* login = child<QCheckBox>(pane, "openAtLogin");
        EXPECT_EQ(login->isChecked(), c.on);
        EXPECT_EQ(login->isEnabled(), c.enabled);
        EXPECT_EQ(child<QLabel>(pane, "installHint")->isVisibleTo(&pane), c.hint);
        EXPECT_EQ(child(pane, "allowInLoginItems")->isVisibleTo(&pane), c.link);
        if (c.hint) {
            EXPECT_TRUE(testkit::visibleTexts(pane).contains("Install Lumivane to open it at login."));
        }
        if (c.link) {
            EXPECT_TRUE(testkit::visibleTexts(pane).contains("Allow in Login Items…"));
        }
    }
}

TEST(GeneralSettings, SwitchesWriteThroughTheModel) {
    testkit::SettingsFixture s;
    auto& model = s.start();
    QELGeneralSettings pane(model, model.strings(), nullptr, false);
    pane.show();
    auto* autoConnect = child<QCheckBox>(pane, "autoConnect");
    ASSERT_TRUE(autoConnect->isChecked());
    QTest::mouseClick(autoConnect, Qt::LeftButton);
    EXPECT_EQ(s.m.f.defaults->boolValue("qel.autoConnect"), false);
    QTest::mouseClick(autoConnect, Qt::LeftButton);
    EXPECT_EQ(s.m.f.defaults->boolValue("qel.autoConnect"), true);

    // An installed copy registers; the switch shows what the model read back.
    auto* login = child<QCheckBox>(pane, "openAtLogin");
    QTest::mouseClick(login, Qt::LeftButton);
    EXPECT_TRUE(model.launchAtLogin());
    EXPECT_TRUE(login->isChecked());
    QTest::mouseClick(login, Qt::LeftButton);
    EXPECT_FALSE(model.launchAtLogin());
    EXPECT_FALSE(login->isChecked());
}

TEST(GeneralSettings, DailyChecksIsReadFromItsKeyAndFalseWithoutIt) {
    testkit::SettingsFixture s;
    auto& model = s.start();
    QELGeneralSettings pane(model, model.strings(), nullptr, false);
    EXPECT_FALSE(pane.dailyChecks());
    s.m.f.defaults->setBool(QELSenderModel::kUpdateChecksKey, true);
    EXPECT_TRUE(pane.dailyChecks());
}

} // namespace
} // namespace lumivane
