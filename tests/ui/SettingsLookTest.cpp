// A live switch between light and dark draws the settings window as a start in the new look does:
// its tab symbols, the paired receivers' symbols, its buttons and texts all follow. Shots land as
// <lang>-settings-<pane>-after-switch-<look>.png.
#include "SettingsTestKit.h"
#include "platform/UserDefaultsStores.h"
#include "testing/EventLoop.h"
#include "testing/ReducedMotion.h"
#include "ui/kit/QELAppearance.h"
#include "ui/kit/QELPalette.h"
#include "ui/settings/QELSettingsView.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

namespace lumivane {
namespace {

using Tab = QELSettingsNavigation::Tab;

// Pixels of two pictures of the same size that differ.
int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height() + 1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++count;
    return count;
}

TEST(SettingsLook, ALiveSwitchDrawsTheWindowAsAStartInThatLookDoes) {
    testkit::setReducedMotion(true);
    QELPalette::follow(); // the look the application's palette has, as in the program
    auto defaults = std::make_shared<MemoryUserDefaults>();
    defaults->setString(QELAppearance::kSettingKey, "light");
    QELAppearance appearance(*defaults, nullptr);
    QELSenderModel::Preview preview;
    const auto day = std::chrono::system_clock::time_point(std::chrono::seconds(1767600000));
    preview.paired = {{"00112233445566778899aabbccddeeff", "Studio iMac", day}};

    const auto view = [&](bool zh, Tab tab, QELSenderModel& model, QELSettingsNavigation& navigation) {
        navigation.setTab(tab);
        auto made =
            std::make_unique<QELSettingsView>(model, QELStrings(zh), navigation, QELSettingsView::Parts{});
        made->show();
        return made;
    };
    // Inside the application's loop, as in the program: Qt hands a new palette to the widgets only
    // while its application runs.
    QTimer::singleShot(0, [&] {
        for (const char* to : {"dark", "light"}) {
            const char* from = std::string(to) == "dark" ? "light" : "dark";
            for (bool zh : {false, true}) {
                for (Tab tab : {Tab::general, Tab::advanced}) {
                    defaults->setString(QELAppearance::kSettingKey, from);
                    ASSERT_TRUE(testkit::spinUntil(
                        [&] { return appearance.dark() == (std::string(from) == "dark"); }));
                    QELSenderModel model(preview);
                    QELSettingsNavigation navigation;
                    auto switched = view(zh, tab, model, navigation);
                    testkit::render(*switched, 2.0);

                    defaults->setString(QELAppearance::kSettingKey, to);
                    ASSERT_TRUE(
                        testkit::spinUntil([&] { return appearance.dark() == (std::string(to) == "dark"); }));
                    const QImage after = testkit::render(*switched, 2.0);
                    QELSenderModel freshModel(preview);
                    QELSettingsNavigation freshNavigation;
                    auto fresh = view(zh, tab, freshModel, freshNavigation);
                    const QImage started = testkit::render(*fresh, 2.0);
                    const QString name =
                        QString("%1-settings-%2-after-switch-%3.png")
                            .arg(zh ? "zh" : "en", tab == Tab::general ? "general" : "advanced", to);
                    testkit::saveShot(after, name);
                    EXPECT_EQ(differingPixels(after, started), 0) << name.toStdString();
                }
            }
        }
        QCoreApplication::exit();
    });
    QCoreApplication::exec();
    testkit::setReducedMotion(false);
    QELPalette::setDark(false);
}

} // namespace
} // namespace lumivane
