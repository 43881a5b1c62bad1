// The brightness-keys settings row over a real brightness feature with in-memory defaults and a
// permission the test sets.
#include "ui/settings/QELBrightnessKeysSetting.h"

#include "model/QELBrightness.h"
#include "model/QELBrightnessStrings.h"
#include "platform/Permissions.h"
#include "platform/SystemSettings.h"
#include "platform/sim/RecordedSystemSettings.h"
#include "service/ServiceTestKit.h"
#include "testing/GuiTestKit.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace lumivane {
namespace {

class BrightnessKeysSetting : public ::testing::Test {
protected:
    QELBrightness& make() {
        QELBrightness::Environment env;
        env.service = &f.service();
        env.clock = &f.clock;
        env.defaults = f.defaults;
        env.permissions = permissions;
        env.systemSettings = settings;
        env.makeKeyGrab = [](auto) { return nullptr; };
        brightness = std::make_unique<QELBrightness>(std::move(env));
        return *brightness;
    }
    QCheckBox* keysSwitch(QWidget& row) { return row.findChild<QCheckBox*>("brightnessKeysSwitch"); }
    QPushButton* openButton(QWidget& row) {
        return row.findChild<QPushButton*>("brightnessKeysOpenPermissions");
    }

    testkit::ServiceFixture f;
    std::shared_ptr<GrantedPermissions> permissions = std::make_shared<GrantedPermissions>();
    std::shared_ptr<RecordedSystemSettings> settings = std::make_shared<RecordedSystemSettings>();
    std::unique_ptr<QELBrightness> brightness;
};

TEST_F(BrightnessKeysSetting, WithoutAChoiceTheSwitchShowsThePermission) {
    for (bool granted : {true, false}) {
        permissions->setOverride(Permissions::Kind::accessibility, granted);
        QELBrightnessKeysSetting row(make(), KGDisplaySenderLanguage::english, {});
        EXPECT_EQ(keysSwitch(row)->isChecked(), granted);
        EXPECT_FALSE(openButton(row)->isVisibleTo(&row)); // nothing asks for the permission
    }
}

TEST_F(BrightnessKeysSetting, TurningOnWithoutPermissionExplainsAndOpensTheSettings) {
    permissions->setOverride(Permissions::Kind::accessibility, false);
    auto& b = make();
    QELBrightnessKeysSetting row(b, KGDisplaySenderLanguage::english, {});
    row.resize(420, 300);
    QTest::mouseClick(keysSwitch(row), Qt::LeftButton);
    EXPECT_EQ(b.storedChoice(), true);
    EXPECT_EQ(b.keysState(), QELBrightness::KeysState::needsPermission);
    EXPECT_TRUE(keysSwitch(row)->isChecked());
    ASSERT_TRUE(openButton(row)->isVisibleTo(&row));
    QTest::mouseClick(openButton(row), Qt::LeftButton);
    EXPECT_EQ(settings->opened.size(), 1u);

    QTest::mouseClick(keysSwitch(row), Qt::LeftButton);
    EXPECT_EQ(b.storedChoice(), false);
    EXPECT_EQ(f.defaults->boolValue(QELBrightness::kKeysChoiceKey), false);
    EXPECT_FALSE(openButton(row)->isVisibleTo(&row));
}

TEST_F(BrightnessKeysSetting, ScreenshotsInEnglishAndChinese) {
    permissions->setOverride(Permissions::Kind::accessibility, false);
    f.defaults->setBool(QELBrightness::kKeysChoiceKey, true);
    // On X11 the X server gives the input; on GNOME's Wayland the compositor's remote desktop.
    QELDesktopPlaces gnomeWayland;
    gnomeWayland.gnomeWayland = gnomeWayland.gnome = true;
    for (auto [places, desktop] :
         {std::pair{QELDesktopPlaces{}, ""}, std::pair{gnomeWayland, "-gnome-wayland"}})
        for (auto [language, name] : {std::pair{KGDisplaySenderLanguage::english, "en"},
                                      std::pair{KGDisplaySenderLanguage::chinese, "zh"}}) {
            SCOPED_TRACE(std::string(name) + desktop);
            QELBrightnessKeysSetting row(make(), language, places);
            row.resize(420, row.heightForWidth(420) > 0 ? row.heightForWidth(420) : row.sizeHint().height());
            const QImage image = row.grab().toImage();
            testkit::saveShot(image, QString("brightness-keys-%1%2.png").arg(name, desktop));
            const QELBrightnessStrings texts{language == KGDisplaySenderLanguage::chinese, places};
            EXPECT_EQ(keysSwitch(row)->text().toStdString(), texts.switchTitle());
            QStringList shown;
            for (auto* label : row.findChildren<QLabel*>())
                if (label->isVisibleTo(&row) && !label->text().isEmpty()) shown << label->text();
            EXPECT_TRUE(shown.contains(QString::fromStdString(texts.needsPermission())));
            EXPECT_TRUE(shown.contains(QString::fromStdString(texts.why())));
            EXPECT_EQ(openButton(row)->text().toStdString(), texts.openPermissionsButton());
        }
}

} // namespace
} // namespace lumivane
