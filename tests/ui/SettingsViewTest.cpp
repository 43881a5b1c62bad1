// The settings window's frame: its tabs in both languages, the pane sizes, the navigation both
// ways, the hand-over when it shows, the language it follows, and the reconnect notice.
#include "SettingsTestKit.h"
#include "testing/ReducedMotion.h"
#include "ui/settings/QELReconnectNotice.h"
#include "ui/settings/QELSettingsView.h"

#include <QComboBox>
#include <QTabBar>
#include <gtest/gtest.h>

namespace lumivane {
namespace {

using Tab = QELSettingsNavigation::Tab;
using testkit::child;

QELSettingsView::Parts noParts() {
    QELSettingsView::Parts parts;
    parts.about = {"1.0", "7", [] { return std::nullopt; }, nullptr, nullptr};
    return parts;
}

TEST(SettingsView, TabsInBothLanguagesEachPaneItsHeightAndTheNavigationBothWays) {
    QELSenderModel model{QELSenderModel::Preview{}};
    for (bool zh : {false, true}) {
        QELSettingsNavigation navigation;
        QELSettingsView view(model, QELStrings(zh), navigation, noParts());
        QStringList titles;
        for (int i = 0; i < view.tabBar().count(); ++i) {
            titles << view.tabBar().tabText(i).replace("&&", "&");
            EXPECT_FALSE(view.tabBar().tabIcon(i).isNull());
        }
        EXPECT_EQ(titles, zh ? QStringList({"通用", "键盘与鼠标", "高级", "关于"})
                             : QStringList({"General", "Keyboard & Mouse", "Advanced", "About"}));

        // Outside writes switch the pane; only the height changes.
        const std::pair<Tab, int> heights[] = {{Tab::general, 620}, {Tab::input, 360}, {Tab::advanced, 640}};
        for (const auto& [tab, height] : heights) {
            navigation.setTab(tab);
            EXPECT_EQ(&view.currentPane(), &view.pane(tab));
            EXPECT_EQ(view.currentPane().size(), QSize(540, height));
            EXPECT_EQ(view.sizeHint().width(), 540);
        }
        navigation.setTab(Tab::about);
        EXPECT_EQ(view.currentPane().width(), 540);
        EXPECT_EQ(view.pane(Tab::about).findChild<QAbstractButton*>("done"), nullptr);

        // A person's choice of tab is written into the navigation.
        QTest::mouseClick(&view.tabBar(), Qt::LeftButton, {}, view.tabBar().tabRect(1).center());
        EXPECT_EQ(navigation.tab(), Tab::input);
        EXPECT_EQ(&view.currentPane(), &view.pane(Tab::input));
    }
}

TEST(SettingsView, ReopeningShowsTheLastPane) {
    QELSenderModel model{QELSenderModel::Preview{}};
    QELSettingsNavigation navigation;
    auto parts = noParts();
    navigation.setTab(Tab::input);
    {
        QELSettingsView first(model, QELStrings(false), navigation, parts);
        first.show();
        EXPECT_EQ(&first.currentPane(), &first.pane(Tab::input));
        first.hide();
        first.show();
        EXPECT_EQ(&first.currentPane(), &first.pane(Tab::input));
    }
    QELSettingsView again(model, QELStrings(false), navigation, parts);
    EXPECT_EQ(&again.currentPane(), &again.pane(Tab::input));
}

TEST(SettingsView, ChoosingALanguageRetitlesTheWindow) {
    testkit::SettingsFixture s;
    auto& model = s.start();
    s.m.f.service().setLanguage(KGDisplaySenderLanguage::chinese);
    QELSettingsView view(model, model.strings(), s.navigation, noParts());
    EXPECT_EQ(view.tabBar().tabText(0), "通用");

    auto* picker = child<QComboBox>(view.pane(Tab::general), "languagePicker");
    ASSERT_NE(picker, nullptr);
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Down); // 简体中文 → English
    EXPECT_EQ(s.m.f.service().language(), KGDisplaySenderLanguage::english);
    EXPECT_EQ(s.m.f.defaults->string(std::string(KGDisplaySenderLanguageStorage::kDefaultsKey)), "english");
    testkit::ModelFixture::turn();
    EXPECT_EQ(view.tabBar().tabText(0), "General");
    EXPECT_FALSE(view.strings().zh);
    EXPECT_EQ(child<QComboBox>(view.pane(Tab::general), "languagePicker")->currentText(), "English");
}

TEST(SettingsView, TheNoticeFollowsTheModelAndFadesUnlessMotionIsReduced) {
    for (bool reduced : {true, false}) {
        testkit::setReducedMotion(reduced);
        QELSenderModel::Preview preview;
        QELSenderModel model(preview);
        QELSettingsNavigation navigation;
        QELSettingsView view(model, QELStrings(true), navigation, noParts());
        view.show();
        auto& notice = view.notice();
        EXPECT_FALSE(notice.isVisible());
        EXPECT_EQ(notice.text(), "正在重新连接以应用更改…");

        preview.reconnectNotice = true;
        model.showPreview(preview);
        EXPECT_TRUE(notice.isVisible());
        // At the bottom centre, 14 above the edge.
        EXPECT_EQ(notice.geometry().bottom() + 1, view.height() - 14);
        EXPECT_NEAR(notice.geometry().center().x(), view.width() / 2, 1);

        preview.reconnectNotice = false;
        model.showPreview(preview);
        EXPECT_FALSE(notice.showing());
        // Reduced: gone at once; otherwise still fading out.
        EXPECT_EQ(notice.isVisible(), !reduced);
    }
    testkit::setReducedMotion(false);
}

} // namespace
} // namespace lumivane
