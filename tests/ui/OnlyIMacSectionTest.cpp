// The only-receiver checklist: its rows and summary from the facts, its two forms, the fixes, and
// the sharing facts read again on showing and on activation.
#include "SettingsTestKit.h"
#include "model/QELDesktopWords.h"
#include "model/QELTexts.h"
#include "platform/SystemSettings.h"
#include "platform/sim/RecordedSystemSettings.h"
#include "testing/Eventually.h"
#include "testing/ReducedMotion.h"
#include "ui/settings/QELGeneralSettings.h"
#include "ui/settings/QELOnlyIMacSection.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <atomic>

namespace lumivane {
namespace {

using Kind = Permissions::Kind;
using testkit::child;

// Each row as "<name>:<title>:<control>", the control being "passed", "Off" or a button's title.
QStringList sectionRows(QWidget& section) {
    QStringList out;
    for (auto row : QELOnlyIMacRules::kRows) {
        const QString name = QString::fromUtf8(QELOnlyIMacRules::name(row).data());
        auto* holder = section.findChild<QWidget*>("onlyIMac-" + name);
        if (!holder) {
            out << name + ":missing";
            continue;
        }
        QString control;
        if (holder->findChild<QWidget*>("passed")->isVisibleTo(holder)) control = "passed";
        if (auto* off = holder->findChild<QLabel*>("off"); off->isVisibleTo(holder)) control = off->text();
        if (auto* fix = holder->findChild<QPushButton*>("fix"); fix->isVisibleTo(holder))
            control = fix->text();
        out << name + ":" + holder->findChild<QLabel*>("rowTitle")->text() + ":" + control;
    }
    return out;
}

QString summary(QWidget& section) {
    return child<QPushButton>(section, "onlyIMacSummary")->text();
}

TEST(OnlyIMacSection, AllSixHoldOrNoneWithTheSharingFactsUnknown) {
    QELSenderModel::Preview all;
    all.launchAtLogin = true;
    all.autoConnect = true;
    all.inputRole = QELInputRole::iMacControlsMac;
    all.sharingState = {true, true};
    QELSenderModel ready(all);
    QELOnlyIMacSection done(ready, QELStrings(false), true);
    EXPECT_EQ(summary(done), "Use only the receiver: 6 of 6 ready");
    for (const QString& row : sectionRows(done))
        EXPECT_TRUE(row.endsWith(":passed")) << row.toStdString();

    testkit::SettingsFixture s;
    s.m.permissions->setOverride(Kind::screenRecording, false);
    s.m.hooks.hasBuiltInScreen = [] { return true; };
    s.m.hooks.readSharingState = [] { return QELSharingState{}; };
    auto& model = s.start();
    model.setAutoConnect(false);
    QELOnlyIMacSection none(model, QELStrings(false), true);
    EXPECT_EQ(summary(none), "Use only the receiver: 0 of 6 ready");
    // GNOME's Settings has a Sharing page; elsewhere the button says no more than what it checks.
    const QString check = QELTexts(KGDisplaySenderLanguage::english)(
        QELDesktopWords::checkSharingButton(model.desktopPlaces()));
    EXPECT_EQ(
        sectionRows(none),
        (QStringList{"screenRecording:Let Lumivane read the X display:Open…", "openAtLogin:Open at login:Off",
                     "autoConnect:Connect automatically when the cable goes in:Off",
                     "keyboardMouse:Keyboard & Mouse: Control this computer from the receiver:Turn On",
                     "screenSharing:Screen Sharing:" + check, "remoteLogin:Remote Login:" + check}));
}

TEST(OnlyIMacSection, FoldsUnderItsSummaryOnlyWithABuiltInScreen) {
    testkit::setReducedMotion(true);
    for (bool builtIn : {true, false}) {
        QELSenderModel::Preview preview;
        preview.builtInScreen = builtIn;
        QELSenderModel model(preview);
        QELOnlyIMacSection section(model, QELStrings(true), false);
        section.show();
        auto* list = child<QWidget>(section, "onlyIMacList");
        if (!builtIn) {
            EXPECT_EQ(section.findChild<QPushButton*>("onlyIMacSummary"), nullptr);
            EXPECT_TRUE(testkit::visibleTexts(section).contains("以后只用接收端"));
            EXPECT_TRUE(list->isVisible());
            continue;
        }
        EXPECT_FALSE(list->isVisible());
        testkit::click(section, "onlyIMacSummary");
        EXPECT_TRUE(list->isVisible());
        testkit::click(section, "onlyIMacSummary");
        EXPECT_FALSE(list->isVisible());
    }
    testkit::setReducedMotion(false);
}

TEST(OnlyIMacSection, FixesGoThroughTheModelAndTheSwitchAboveCountsAtOnce) {
    testkit::SettingsFixture s;
    auto settings = std::make_shared<RecordedSystemSettings>();
    auto previous = SystemSettings::setShared(settings);
    s.m.hooks.hasBuiltInScreen = [] { return false; };
    s.m.hooks.readSharingState = [] { return QELSharingState{false, std::nullopt}; };
    auto& model = s.start();
    model.setAutoConnect(false);
    model.setInputRole(QELInputRole::macControlsIMac);
    QELGeneralSettings pane(model, model.strings(), nullptr, false);
    pane.show();
    auto& section = *child<QELOnlyIMacSection>(pane, "onlyIMacSection");
    ASSERT_TRUE(testkit::eventually([&] {
        QCoreApplication::processEvents();
        return sectionRows(section).contains("screenSharing:Turn on Screen Sharing:Open…");
    }));

    auto* keys = section.findChild<QWidget*>("onlyIMac-keyboardMouse");
    testkit::click(*keys, "fix");
    EXPECT_EQ(model.inputRole(), QELInputRole::iMacControlsMac);
    EXPECT_TRUE(sectionRows(section).contains(
        "keyboardMouse:Keyboard & Mouse: Control this computer from the receiver:passed"));

    testkit::click(*section.findChild<QWidget*>("onlyIMac-remoteLogin"), "fix");
    EXPECT_EQ(settings->opened, std::vector<std::string>{QELSenderModel::kSharingSettingsURL});

    EXPECT_TRUE(
        sectionRows(section).contains("autoConnect:Connect automatically when the cable goes in:Off"));
    testkit::click(pane, "autoConnect");
    EXPECT_TRUE(
        sectionRows(section).contains("autoConnect:Connect automatically when the cable goes in:passed"));
    SystemSettings::setShared(previous);
}

TEST(OnlyIMacSection, ComingBackToTheProgramReadsTheSharingFactsAgain) {
    testkit::SettingsFixture s;
    auto reads = std::make_shared<std::atomic<int>>(0);
    auto on = std::make_shared<std::atomic<bool>>(false);
    s.m.hooks.hasBuiltInScreen = [] { return false; };
    s.m.hooks.readSharingState = [reads, on] {
        ++*reads;
        return QELSharingState{on->load(), on->load()};
    };
    auto& model = s.start();
    QELOnlyIMacSection section(model, QELStrings(false), false);
    section.show();
    ASSERT_TRUE(testkit::eventually([&] {
        QCoreApplication::processEvents();
        return sectionRows(section).contains("remoteLogin:Turn on Remote Login:Open…");
    }));
    const int afterShowing = reads->load();
    EXPECT_GE(afterShowing, 1);

    on->store(true); // turned on in the desktop's settings meanwhile
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(testkit::eventually([&] {
        QCoreApplication::processEvents();
        return sectionRows(section).contains("remoteLogin:Remote Login is on:passed");
    }));
    EXPECT_GT(reads->load(), afterShowing);
}

} // namespace
} // namespace lumivane
