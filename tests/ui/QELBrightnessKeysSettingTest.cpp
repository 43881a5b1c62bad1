// The brightness-keys settings row over a real brightness feature with in-memory defaults and a
// permission the test sets.
#include "ui/settings/QELBrightnessKeysSetting.h"

#include "model/QELBrightness.h"
#include "model/QELBrightnessStrings.h"
#include "platform/KeyGrab.h"
#include "platform/Permissions.h"
#include "platform/SystemSettings.h"
#include "platform/sim/GrantedPermissions.h"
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

// A grab another program's grab always beats.
struct RefusedGrab final : KeyGrab {
    bool grab(const std::vector<uint16_t>&) override { return false; }
    void release() override {}
    bool holding() const override { return false; }
};

class BrightnessKeysSetting : public ::testing::Test {
protected:
    // `desktopTakesKeys`: the desktop lets a program take keys (started, the feature asks).
    QELBrightness& make(std::optional<bool> desktopTakesKeys = std::nullopt) {
        QELBrightness::Environment env;
        env.service = &f.service();
        env.clock = &f.clock;
        env.defaults = f.defaults;
        env.permissions = permissions;
        env.systemSettings = settings;
        const bool takes = desktopTakesKeys.value_or(false);
        env.makeKeyGrab = [takes](auto) -> std::unique_ptr<KeyGrab> {
            if (!takes) return nullptr;
            return std::make_unique<RefusedGrab>();
        };
        brightness = std::make_unique<QELBrightness>(std::move(env));
        if (desktopTakesKeys) brightness->start();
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

// Where no program may take keys the switch cannot be on: it shows off, disabled, and says why;
// the person's choice stays stored for a desktop that allows it.
TEST_F(BrightnessKeysSetting, WhereNoProgramMayTakeKeysTheSwitchIsOffAndSaysWhy) {
    f.defaults->setBool(QELBrightness::kKeysChoiceKey, true);
    for (const bool zh : {false, true}) {
        SCOPED_TRACE(zh ? "zh" : "en");
        auto& b = make(false);
        QELBrightnessKeysSetting row(
            b, zh ? KGDisplaySenderLanguage::chinese : KGDisplaySenderLanguage::english, {});
        EXPECT_FALSE(keysSwitch(row)->isChecked());
        EXPECT_FALSE(keysSwitch(row)->isEnabled());
        auto* reason = row.findChild<QLabel*>("brightnessKeysReason");
        ASSERT_NE(reason, nullptr);
        EXPECT_TRUE(reason->isVisibleTo(&row));
        EXPECT_EQ(reason->text().toStdString(), QELBrightnessStrings{zh}.unavailable());
        EXPECT_EQ(f.defaults->boolValue(QELBrightness::kKeysChoiceKey), true);
        row.resize(420, row.heightForWidth(420) > 0 ? row.heightForWidth(420) : row.sizeHint().height());
        testkit::saveShot(row.grab().toImage(),
                          QString("brightness-keys-unavailable-%1.png").arg(zh ? "zh" : "en"));
    }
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
