// The diagnostics section offscreen: the setup check rows, the cable and restart buttons' rules,
// the result and detail texts, and the details group.
#include "SheetTestKit.h"
#include "console/sheet/KGSheetDiagnostics.h"
#include "platform/SystemSettings.h"
#include "ui/kit/QELSettingsHelpDialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace lumivane;
using namespace lumivane::sheettest;

namespace {

class SheetDiagnostics : public SheetFixture {
protected:
    QStringList checkTitles() {
        QStringList out;
        for (QWidget* row : sheet->findChildren<QWidget*>("check"))
            if (row->isVisibleTo(sheet.get())) out << row->findChild<QLabel*>("checkTitle")->text();
        return out;
    }
};

} // namespace

TEST_F(SheetDiagnostics, TheTextsOfResultsDetailsAndPermissions) {
    using D = KGSheetDiagnostics;
    const auto english = KGDisplaySenderLanguage::english;
    EXPECT_EQ(D::cableRateText(9.876, english), "9.88 Gbit/s");
    EXPECT_EQ(D::cableRateText(0.0, KGDisplaySenderLanguage::chinese), "0.00 Gbit/s");
    EXPECT_EQ(D::cableRateText(std::nullopt, english).toStdString(), en("sender.cable_test.none"));

    KGConsoleCheck pending{"cable",
                           KGConsoleCheck::State::pending,
                           "sender.diagnostics.cable",
                           "sender.diagnostics.cable_pending",
                           {}};
    EXPECT_EQ(D::consoleDetail(pending, english),
              "Run Cable Test below to measure this link before relying on 5K.");
    EXPECT_EQ(D::consoleDetail(pending, KGDisplaySenderLanguage::chinese),
              QString::fromUtf8("要用 5K 之前，先点下面的「运行线缆测试」测一下这条线。"));
    for (auto language :
         {KGDisplaySenderLanguage::italian, KGDisplaySenderLanguage::german, KGDisplaySenderLanguage::french})
        EXPECT_EQ(D::consoleDetail(pending, language).toStdString(),
                  KGLocalizationStore::shared().string("sender.diagnostics.cable_pending", language));
    KGConsoleCheck ready{"cable",
                         KGConsoleCheck::State::passed,
                         "sender.diagnostics.cable",
                         "sender.diagnostics.cable_ready",
                         {{"rate", "9.41"}}};
    EXPECT_EQ(D::consoleDetail(ready, english), "Measured 9.41 Gbit/s.");

    EXPECT_EQ(D::inputPermissionsReadout(true, true, {}, {}),
              "listen=true trusted=true receiver accessibility=? receiver input-monitoring=?");
    EXPECT_EQ(D::inputPermissionsReadout(false, true, true, {}),
              "listen=false trusted=true receiver accessibility=true receiver input-monitoring=?");
    EXPECT_EQ(D::inputPermissionsReadout(true, false, false, false),
              "listen=true trusted=false receiver accessibility=false receiver input-monitoring=false");
}

TEST_F(SheetDiagnostics, EachPressReplacesTheRowsAndALanguageSwitchRelabelsThem) {
    session().setReceiverIP("");
    open();
    EXPECT_FALSE(find<QWidget>("checks")) << "no rows before the first press";
    EXPECT_FALSE(find<QWidget>("details")) << "details collapsed";

    const auto expected = service().configurationChecks(session());
    ASSERT_FALSE(expected.empty());
    QTest::mouseClick(find<QPushButton>("checkConfiguration"), Qt::LeftButton);
    QStringList titles;
    for (const auto& check : expected)
        titles << QString::fromStdString(en(check.titleKey.c_str()));
    EXPECT_EQ(checkTitles(), titles);

    // The rows keep the states of the press until the next one, which replaces them.
    session().setReceiverIP("10.0.0.9");
    EXPECT_EQ(checkTitles().size(), titles.size());
    QTest::mouseClick(find<QPushButton>("checkConfiguration"), Qt::LeftButton);
    EXPECT_EQ(checkTitles().size(), static_cast<int>(service().configurationChecks(session()).size()));

    service().setLanguage(KGDisplaySenderLanguage::chinese);
    const auto checks = service().configurationChecks(session());
    EXPECT_EQ(
        checkTitles().first().toStdString(),
        KGLocalizationStore::shared().string(checks.front().titleKey, KGDisplaySenderLanguage::chinese));
}

TEST_F(SheetDiagnostics, TheCableTestAndRestartFollowTheSessionsState) {
    struct Case {
        const char* what;
        std::string receiverIP, localIP;
        bool streaming;
        bool cableEnabled;
    };
    const Case cases[] = {
        {"ready", "10.0.0.9", "169.254.10.2", false, true},
        {"blank address", " \n ", "169.254.10.2", false, false},
        {"no local address", "10.0.0.9", "", false, false},
        {"streaming", "10.0.0.9", "169.254.10.2", true, false},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session().setReceiverIP(c.receiverIP);
        session().setLocalInterfaceIP(c.localIP);
        session().setStreaming(c.streaming);
        EXPECT_EQ(find<QPushButton>("cableTest")->isEnabled(), c.cableEnabled);
        EXPECT_FALSE(find<QPushButton>("restartCapture")->isEnabled()) << "no display profile yet";
    }
    session().setStreaming(false);
    session().setCableTesting(true);
    EXPECT_FALSE(find<QPushButton>("cableTest")->isEnabled());
    EXPECT_TRUE(texts().contains(QString::fromStdString(en("sender.cable_test.testing"))));
    session().setCableTesting(false);
    session().setCableTestResult(9.876);
    EXPECT_TRUE(texts().contains("9.88 Gbit/s"));
}

TEST_F(SheetDiagnostics, TheDetailsHoldTheInputPermissionsWhenKeyboardSharingIsThere) {
    permissions->setOverride(Permissions::Kind::accessibility, false);
    session().setReceiverAccessibilityTrustedHint(true);
    open();
    find<QToolButton>("detailsToggle")->click();
    ASSERT_TRUE(find<QWidget>("details"));
    EXPECT_TRUE(find<QWidget>("captureLine"));
    EXPECT_TRUE(find<QWidget>("stateLine"));
    EXPECT_TRUE(texts().contains(
        "listen=true trusted=false receiver accessibility=true receiver input-monitoring=?"));
    f.neighbours->inputDockstation = false;
    sheet->refresh();
    EXPECT_FALSE(find<QWidget>("inputPermissionsLine"));
    find<QToolButton>("detailsToggle")->click();
    EXPECT_FALSE(find<QWidget>("details"));
}

namespace {

// The buttons of the check rows, by the rows' ids.
QStringList rowsWithOpenPermissions(QWidget& sheet) {
    QStringList out;
    for (QWidget* row : sheet.findChildren<QWidget*>("check"))
        if (row->isVisibleTo(&sheet) && row->findChild<QPushButton*>("openPermissions"))
            out << row->property("checkID").toString();
    return out;
}

} // namespace

// A permission of this computer that is missing: its row's detail sends the person to the
// Permissions window, and the row's button opens it, as the sheet's other Open Permissions buttons do.
TEST_F(SheetDiagnostics, ThisComputersMissingPermissionsOpenThePermissionsWindow) {
    const auto previousSettings = SystemSettings::setShared(nullptr); // the desktop's own
    SystemSettings::setFallback([this](SettingsPage page) {
        QELSettingsHelpDialog::answer(page, service().language(), model().desktopPlaces(),
                                      [this] { model().showPermissions(); });
    });
    auto& grants = f.neighbours->grants;
    const struct {
        const char* id;
        KGInputControlRole role;
        bool KGPrivacyGrants::*missing;
    } cases[] = {
        {"screen_recording", KGInputControlRole::off, &KGPrivacyGrants::screenRecording},
        {"sender_input_monitoring", KGInputControlRole::senderMaster, &KGPrivacyGrants::inputMonitoring},
        {"sender_accessibility", KGInputControlRole::receiverMaster, &KGPrivacyGrants::accessibility},
    };
    open().show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        session().setInputControlRole(c.role);
        QTest::mouseClick(find<QPushButton>("checkConfiguration"), Qt::LeftButton);
        QApplication::processEvents(); // the new rows show on the next turn
        EXPECT_EQ(rowsWithOpenPermissions(*sheet), QStringList()) << "nothing missing, nothing to open";
        grants.*c.missing = false;
        QTest::mouseClick(find<QPushButton>("checkConfiguration"), Qt::LeftButton);
        QApplication::processEvents();
        ASSERT_EQ(rowsWithOpenPermissions(*sheet), QStringList{c.id});
        model().setShowingPermissionAssistant(false);
        for (QWidget* row : sheet->findChildren<QWidget*>("check"))
            if (row->property("checkID").toString() == c.id) {
                auto* button = row->findChild<QPushButton*>("openPermissions");
                EXPECT_EQ(button->text().toStdString(), en("sender.diagnostics.open_permissions"));
                QTest::mouseClick(button, Qt::LeftButton);
            }
        QApplication::processEvents();
        EXPECT_TRUE(service().showingPermissionAssistant());
        grants.*c.missing = true;
    }
    SystemSettings::setFallback(nullptr);
    SystemSettings::setShared(previousSettings);
}
