// The desktop's settings found by their installed desktop entries: stand-in programs on PATH with
// their entries in a temporary XDG data folder record how they were started.
#include "platform/linux/DesktopSystemSettings.h"
#include "platform/UnifiedLog.h"
#include "platform/linux/DesktopSettingsFinder.h"
#include "platform/sim/MemoryUnifiedLog.h"
#include "testing/StubSettingsApps.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace lumivane {
namespace {

class DesktopSettings : public ::testing::Test {
protected:
    void SetUp() override { UnifiedLog::setShared(log); }
    void TearDown() override {
        UnifiedLog::setShared(nullptr);
        SystemSettings::setFallback(nullptr);
    }
    bool logged(const std::string& part) const {
        for (const auto& entry : log->all())
            if (entry.message.find(part) != std::string::npos) return true;
        return false;
    }

    testkit::StubSettingsApps apps;
    std::shared_ptr<MemoryUnifiedLog> log = std::make_shared<MemoryUnifiedLog>();
    DesktopSystemSettings settings;
};

TEST_F(DesktopSettings, EachDesktopsSettingsAreFoundByTheirEntry) {
    struct Case {
        SettingsPage page;
        const char* entry;
        const char* program;
        const char* arguments;
    };
    const Case cases[] = {
        {SettingsPage::displays, "gnome-display-panel.desktop", "gnome-control-center", "display"},
        {SettingsPage::displays, "kcm_kscreen.desktop", "systemsettings", "kcm_kscreen"},
        {SettingsPage::displays, "xfce-display-settings.desktop", "xfce4-display-settings", ""},
        {SettingsPage::displays, "cinnamon-settings-display.desktop", "cinnamon-settings", "display"},
        {SettingsPage::displays, "mate-display-properties.desktop", "mate-display-properties", ""},
        {SettingsPage::displays, "lxqt-config-monitor.desktop", "lxqt-config-monitor", ""},
        {SettingsPage::displays, "arandr.desktop", "arandr", ""},
        {SettingsPage::keyboardShortcuts, "gnome-keyboard-panel.desktop", "gnome-control-center", "keyboard"},
        {SettingsPage::keyboardShortcuts, "kcm_keys.desktop", "systemsettings", "kcm_keys"},
        {SettingsPage::keyboardShortcuts, "xfce-keyboard-settings.desktop", "xfce4-keyboard-settings", ""},
        {SettingsPage::keyboardShortcuts, "cinnamon-settings-keyboard.desktop", "cinnamon-settings",
         "keyboard"},
        {SettingsPage::keyboardShortcuts, "mate-keybinding.desktop", "mate-keybinding-properties", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        testkit::StubSettingsApps only;
        only.install(c.entry, c.program, c.arguments);
        EXPECT_TRUE(settings.open(c.page));
        EXPECT_EQ(only.startedWith(c.program), c.arguments);
    }
}

TEST_F(DesktopSettings, AProgramWithoutItsEntryIsNotTakenForTheDesktopsSettings) {
    apps.install("", "gnome-control-center", "");
    EXPECT_FALSE(settings.open(SettingsPage::displays));
    EXPECT_TRUE(logged("no display settings installed on this desktop"));
    EXPECT_FALSE(apps.startedWith("gnome-control-center", false));
}

TEST_F(DesktopSettings, EntriesThatDoNotCount) {
    struct Case {
        const char* name;
        const char* extraKeys;
        const char* desktop; // XDG_CURRENT_DESKTOP, or none
        bool opens;
    };
    const Case cases[] = {
        {"hidden", "Hidden=true\n", nullptr, false},
        {"TryExec missing", "TryExec=not-installed\n", nullptr, false},
        {"for another desktop", "OnlyShowIn=GNOME;\n", "XFCE", false},
        {"for this desktop", "OnlyShowIn=GNOME;Unity;\n", "ubuntu:GNOME", true},
        {"not for this desktop", "NotShowIn=KDE;\n", "KDE", false},
        {"no desktop named", "OnlyShowIn=GNOME;\n", nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::StubSettingsApps only;
        only.install("gnome-display-panel.desktop", "gnome-control-center", "display", c.extraKeys);
        if (c.desktop) ::setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
        EXPECT_EQ(settings.open(SettingsPage::displays), c.opens);
        ::unsetenv("XDG_CURRENT_DESKTOP");
    }
}

TEST_F(DesktopSettings, TheFirstCandidateInstalledOpens) {
    apps.install("arandr.desktop", "arandr", "");
    apps.install("xfce-display-settings.desktop", "xfce4-display-settings", "");
    EXPECT_TRUE(settings.open(SettingsPage::displays));
    EXPECT_EQ(apps.startedWith("xfce4-display-settings"), "");
    EXPECT_FALSE(apps.startedWith("arandr", false));
}

TEST_F(DesktopSettings, PaneURLsOpenTheirPageOrCallTheFallback) {
    std::vector<SettingsPage> fallbacks;
    SystemSettings::setFallback([&](SettingsPage page) { fallbacks.push_back(page); });
    apps.install("gnome-display-panel.desktop", "gnome-control-center", "display");
    settings.openURL(DesktopSystemSettings::kDisplaysURL);
    EXPECT_EQ(apps.startedWith("gnome-control-center"), "display");
    EXPECT_TRUE(fallbacks.empty());

    // No desktop's privacy page governs what the program needs: the fallback answers it, also where
    // one is installed.
    apps.install("gnome-privacy-panel.desktop", "gnome-control-center", "privacy");
    settings.openURL("x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture");
    settings.openURL(DesktopSystemSettings::kSharingURL);
    EXPECT_EQ(fallbacks, (std::vector<SettingsPage>{SettingsPage::privacy, SettingsPage::sharing}));
    settings.openURL("x-apple.systempreferences:com.apple.Unknown");
    EXPECT_TRUE(logged("no settings pane to open for x-apple.systempreferences:com.apple.Unknown"));
    EXPECT_EQ(fallbacks.size(), 2u);
}

TEST(DesktopEntryExec, ArgumentVectors) {
    using Argv = std::vector<std::string>;
    const std::pair<const char*, std::optional<Argv>> cases[] = {
        {"gnome-control-center display", Argv{"gnome-control-center", "display"}},
        {"systemsettings  kcm_kscreen %U", Argv{"systemsettings", "kcm_kscreen"}},
        {"prog --file=%f --name=%c", Argv{"prog", "--file=", "--name="}},
        {"\"/opt/my app/bin\" \"a \\\"b\\\"\" \"\"", Argv{"/opt/my app/bin", "a \"b\"", ""}},
        {"prog 100%%", Argv{"prog", "100%"}},
        {"prog \"unclosed", std::nullopt},
        {"prog 50%", std::nullopt},
        {"", Argv{}},
    };
    for (const auto& [exec, argv] : cases)
        EXPECT_EQ(DesktopSettingsFinder::execArguments(exec), argv) << exec;
}

} // namespace
} // namespace lumivane
