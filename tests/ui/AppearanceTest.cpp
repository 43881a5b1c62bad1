// The program's light and dark look on a private session bus: the desktop portal's colour scheme
// (a test's own portal object), the person's setting over it, live changes, and unchecked check
// boxes and radio buttons that stand out from their window in both.
#include "FakeColorPortal.h"
#include "UiTestKit.h"

#include "platform/UserDefaultsStores.h"
#include "testing/EventLoop.h"
#include "ui/kit/QELAppearance.h"
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELPhaseLayout.h"

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>

namespace lumivane {
namespace {

using Scheme = DesktopColorScheme::Scheme;

bool windowIsDark() {
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

// The strongest contrast any pixel of the button's indicator has against the window around it.
double indicatorContrast(QAbstractButton& button, QStyle::SubElement indicator) {
    QStyleOptionButton option;
    option.initFrom(&button);
    const QRect box = button.style()->subElementRect(indicator, &option, &button);
    QImage image(button.size(), QImage::Format_ARGB32);
    const QColor window = button.palette().color(QPalette::Window);
    image.fill(window);
    button.render(&image, {}, {}, QWidget::DrawChildren);
    double best = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            best = std::max(best, testkit::contrastRatio(image.pixelColor(x, y), window));
    return best;
}

class Appearance : public ::testing::Test {
protected:
    void TearDown() override {
        appearance.reset();
        QApplication::setPalette(QELPalette::palette(false));
    }
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    std::unique_ptr<QELAppearance> appearance;
};

TEST_F(Appearance, ThePersonsSettingThenTheDesktopsSchemeThenThePlatform) {
    const struct {
        std::optional<std::string> setting;
        Scheme scheme;
        bool platformDark;
        bool dark;
    } cases[] = {
        {"dark", Scheme::light, false, true},
        {"light", Scheme::dark, true, false},
        {std::nullopt, Scheme::dark, false, true},
        {std::nullopt, Scheme::light, true, false},
        {"system", Scheme::dark, false, true},
        {std::nullopt, Scheme::noPreference, true, true},
        {std::nullopt, Scheme::noPreference, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QELAppearance::decide(c.setting, c.scheme, c.platformDark), c.dark)
            << c.setting.value_or("-") << " " << static_cast<int>(c.scheme);
}

TEST_F(Appearance, FollowsThePortalLiveUnlessThePersonChoseOtherwise) {
    testkit::FakeColorPortal portal(1);
    ASSERT_TRUE(portal.registered());
    QWidget window;
    auto* muted = new QLabel("muted", &window);
    QELPalette::paintText(*muted, QELPalette::Role::muted);
    appearance = std::make_unique<QELAppearance>(*defaults, DesktopColorScheme::forDesktop());
    ASSERT_TRUE(testkit::spinUntil([] { return windowIsDark(); })) << "the portal prefers dark";
    EXPECT_TRUE(QELPalette::isDark());
    EXPECT_EQ(muted->palette().color(QPalette::WindowText), QELPalette::color(QELPalette::Role::muted, true));

    portal.change(2);
    ASSERT_TRUE(testkit::spinUntil([] { return !windowIsDark(); })) << "and then light";
    EXPECT_EQ(muted->palette().color(QPalette::WindowText),
              QELPalette::color(QELPalette::Role::muted, false));

    // The person's setting wins over the desktop, at once, and gives way again when removed.
    defaults->setString(QELAppearance::kSettingKey, "dark");
    ASSERT_TRUE(testkit::spinUntil([] { return windowIsDark(); }));
    portal.change(2);
    testkit::spinFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(windowIsDark());
    defaults->remove(QELAppearance::kSettingKey);
    ASSERT_TRUE(testkit::spinUntil([] { return !windowIsDark(); }));
}

TEST_F(Appearance, WithoutAPortalThePlatformsPaletteDecides) {
    // The bus is the test's own: no portal installed on the machine is there to be started.
    auto* bus = QDBusConnection::sessionBus().interface();
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(bus->activatableServiceNames().value().join(' ').toStdString(), "org.freedesktop.DBus");
    const QDBusReply<void> started = bus->startService(QStringLiteral("org.freedesktop.portal.Desktop"));
    EXPECT_EQ(started.error().type(), QDBusError::ServiceUnknown) << started.error().message().toStdString();

    QApplication::setPalette(QELPalette::palette(true)); // as a dark platform theme would give
    appearance = std::make_unique<QELAppearance>(*defaults, DesktopColorScheme::forDesktop());
    testkit::spinFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(appearance->dark());
    EXPECT_TRUE(windowIsDark());
}

TEST_F(Appearance, UncheckedBoxesAndRadioButtonsStandOutInBothLooks) {
    for (const char* look : {"light", "dark"}) {
        defaults->setString(QELAppearance::kSettingKey, look);
        appearance = std::make_unique<QELAppearance>(*defaults, nullptr);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* box = new QCheckBox("Open at login");
        auto* radio = new QRadioButton("Only this computer");
        column->addWidget(box);
        column->addWidget(radio);
        window.adjustSize();
        window.ensurePolished();
        EXPECT_GE(indicatorContrast(*box, QStyle::SE_CheckBoxIndicator), 3.0) << look;
        EXPECT_GE(indicatorContrast(*radio, QStyle::SE_RadioButtonIndicator), 3.0) << look;
        appearance.reset();
    }
}

} // namespace
} // namespace lumivane
