#include "UiTestKit.h"
#include "ui/main/QELAboutView.h"
#include "ui/main/QELLicenses.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

namespace lumivane {
namespace {

TEST(AboutView, VersionLineInBothLanguagesAndQuestionMarkForNoBuild) {
    EXPECT_EQ(QELAboutView::versionLine(QELStrings(false), "1.2", "345"), "For Linux · Version 1.2 (345)");
    EXPECT_EQ(QELAboutView::versionLine(QELStrings(true), "1.2", "345"), "Linux 版 · 版本 1.2 (345)");
    EXPECT_EQ(QELAboutView::versionLine(QELStrings(false), "1.2", ""), "For Linux · Version 1.2 (?)");
}

TEST(AboutView, LicenceLinkOnlyWhileTheFolderExistsAndItOpensIt) {
    testkit::PressLog log;
    const auto folder = std::filesystem::temp_directory_path() / ("licenses-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    QELAboutView::Sources sources{"1.0", "7", [&] { return QELLicenses::folder({folder}); },
                                  log.actions().openUrl, nullptr};
    QELAboutView without(QELStrings(false), sources);
    EXPECT_EQ(without.findChild<QPushButton*>("licenses"), nullptr);
    EXPECT_EQ(testkit::visibleTexts(without), (QStringList{"Lumivane", "For Linux · Version 1.0 (7)"}));

    std::filesystem::create_directories(folder);
    without.refresh();
    auto* link = without.findChild<QPushButton*>("licenses");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(), "Open Source Licenses");
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(log.calls, std::vector<std::string>{"openUrl:" + folder.string()});
    // A language switch redraws the open view.
    without.setStrings(QELStrings(true));
    EXPECT_EQ(testkit::visibleTexts(without),
              (QStringList{"Lumivane", "Linux 版 · 版本 1.0 (7)", "开源许可"}));
    QELAboutView chinese(QELStrings(true), sources);
    EXPECT_EQ(chinese.findChild<QPushButton*>("licenses")->text(), "开源许可");
    EXPECT_EQ(chinese.findChild<QPushButton*>("done"), nullptr);
    std::filesystem::remove_all(folder);
}

TEST(AboutView, TheBuildShipsItsLicenceTexts) {
    // The test binary sits in bin/ beside share/lumivane/Licenses, as an installed program does.
    const auto found = QELLicenses::folder();
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(std::filesystem::exists(*found / "Qt.txt"));
    EXPECT_TRUE(std::filesystem::exists(*found / "libsodium.txt"));
}

} // namespace
} // namespace lumivane

namespace lumivane {
namespace {

TEST(AboutView, DoneOnlyWithADismissActionAndReturnPressesIt) {
    int dismissed = 0;
    QELAboutView::Sources sources{"1.0", "7", [] { return std::nullopt; }, nullptr, [&] { ++dismissed; }};
    QELAboutView about(QELStrings(false), sources);
    about.refresh(); // a second build keeps one binding
    about.show();
    about.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&about));
    ASSERT_NE(about.findChild<QPushButton*>("done"), nullptr);
    QTest::keyClick(&about, Qt::Key_Return);
    EXPECT_EQ(dismissed, 1);
}

} // namespace
} // namespace lumivane
