// The desktop's settings program opened for a pane: stand-in programs on PATH record how they
// were started.
#include "platform/linux/DesktopSystemSettings.h"
#include "platform/UnifiedLog.h"
#include "platform/sim/MemoryUnifiedLog.h"
#include "testing/EventLoop.h"
#include "testing/TempHome.h"

#include <QByteArray>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace lumivane {
namespace {

namespace fs = std::filesystem;

class DesktopSettings : public ::testing::Test {
protected:
    void SetUp() override {
        UnifiedLog::setShared(log);
        savedPath = qgetenv("PATH");
        qputenv("PATH", QByteArray::fromStdString(bin.path().string()));
    }
    void TearDown() override {
        qputenv("PATH", savedPath);
        UnifiedLog::setShared(nullptr);
    }
    // A program that writes its arguments to <name>.args.
    void install(const std::string& name) {
        const fs::path program = bin.path() / name;
        std::ofstream(program) << "#!/bin/sh\necho \"$@\" > \"" << (out.path() / (name + ".args")).string()
                               << ".tmp\" && /bin/mv \"" << (out.path() / (name + ".args")).string()
                               << ".tmp\" \"" << (out.path() / (name + ".args")).string() << "\"\n";
        fs::permissions(program, fs::perms::owner_all);
    }
    std::optional<std::string> argumentsOf(const std::string& name) {
        const fs::path file = out.path() / (name + ".args");
        if (!testkit::spinUntil([&] { return fs::exists(file); })) return std::nullopt;
        std::stringstream text;
        text << std::ifstream(file).rdbuf();
        return text.str();
    }
    bool logged(const std::string& part) const {
        for (const auto& entry : log->all())
            if (entry.message.find(part) != std::string::npos) return true;
        return false;
    }

    testkit::TempDir bin;
    testkit::TempDir out;
    QByteArray savedPath;
    std::shared_ptr<MemoryUnifiedLog> log = std::make_shared<MemoryUnifiedLog>();
    DesktopSystemSettings settings;
};

TEST_F(DesktopSettings, TheDisplaysPaneOpensGnomesDisplayPanel) {
    install("gnome-control-center");
    install("systemsettings");
    settings.openURL(DesktopSystemSettings::kDisplaysURL);
    EXPECT_EQ(argumentsOf("gnome-control-center"), "display\n");
    EXPECT_FALSE(fs::exists(out.path() / "systemsettings.args"));
}

TEST_F(DesktopSettings, TheDisplaysPaneOpensKdesScreenModuleWithoutGnome) {
    install("systemsettings");
    settings.openURL(DesktopSystemSettings::kDisplaysURL);
    EXPECT_EQ(argumentsOf("systemsettings"), "kcm_kscreen\n");
}

TEST_F(DesktopSettings, WithoutADesktopsSettingsOnlyALineIsLogged) {
    settings.openURL(DesktopSystemSettings::kDisplaysURL);
    EXPECT_TRUE(
        logged("no display settings to open for x-apple.systempreferences:com.apple.Displays-Settings"));
    settings.openURL("x-apple.systempreferences:com.apple.preference.sharing");
    EXPECT_TRUE(
        logged("no settings pane to open for x-apple.systempreferences:com.apple.preference.sharing"));
}

} // namespace
} // namespace lumivane
