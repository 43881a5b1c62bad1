#include "ModelReceivers.h"
#include "ModelTestKit.h"

#include "LumivaneVersion.h"
#include "model/QELLoginItemRules.h"
#include "platform/linux/XdgAutostartLoginItem.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace lumivane {
namespace {

using testkit::listedReceiver;
using testkit::ModelFixture;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(LoginItemRules, OnlyAnInstalledCopyCanRegister) {
    struct Case {
        const char* path;
        const char* home;
        bool can;
    };
    const Case cases[] = {
        {"/Applications/Lumivane.app", "/Users/a", true},
        {"/Users/a/Applications/Lumivane.app", "/Users/a", true},
        {"/Users/a/Applications/Lumivane.app", "/Users/a/", true}, // trailing slash in the home
        {"/Users/a/ApplicationsOld/Lumivane.app", "/Users/a", false},
        {"/Volumes/Lumivane/Lumivane.app", "/Users/a", false},
        {"/Applications/AppTranslocation/X/Lumivane.app", "/Users/a", false},
        {"/private/var/folders/AppTranslocation/X/Lumivane.app", "/Users/a", false},
        {"/Applications/Lumivane", "/Users/a", false},
        {"/usr/bin/lumivane-sender", "/home/a", true},
        {"/usr/local/bin/lumivane-sender", "/home/a", true},
        {"/opt/lumivane/bin/lumivane-sender", "/home/a", true},
        {"/home/a/.local/bin/lumivane-sender", "/home/a", true},
        {"/home/a/.local/bin/lumivane-sender", "/home/a/", true},
        {"/home/a/.localx/bin/lumivane-sender", "/home/a", false},
        {"/home/a/src/lumivane/build/asan/bin/lumivane-sender", "/home/a", false},
        {"/usr/../home/a/build/lumivane-sender", "/home/a", false},
        {"relative/bin/lumivane-sender", "/home/a", false},
        {"", "/home/a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QELLoginItemRules::canRegister(c.path, c.home), c.can) << c.path << " in " << c.home;
}

TEST(XdgAutostart, RegisteringWritesAnEntryThatStartsThisProgram) {
    QTemporaryDir dir;
    const std::filesystem::path config = dir.path().toStdString();
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const auto file = XdgAutostartLoginItem::defaultFile();
    EXPECT_EQ(file, config / "autostart" / "lumivane-sender.desktop");

    const std::string program = "/opt/Lumi vane/bin/lumivane-sender";
    XdgAutostartLoginItem item(file, program);
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
    ASSERT_EQ(item.registerItem(), std::nullopt);
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    EXPECT_EQ(modeOf(file), 0644u);
    EXPECT_EQ(modeOf(file.parent_path()), 0700u);

    const auto text = slurp(file);
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    const auto execAt = text.find("\nExec=");
    ASSERT_NE(execAt, std::string::npos);
    const auto exec = text.substr(execAt + 6, text.find('\n', execAt + 1) - execAt - 6);
    // Started at login, the program stays in the tray.
    EXPECT_EQ(QProcess::splitCommand(QString::fromStdString(exec)),
              (QStringList{QString::fromStdString(program), "--at-login"}));

    // An entry for another copy is not this program's.
    EXPECT_EQ(XdgAutostartLoginItem(file, "/usr/bin/lumivane-sender").status(),
              LoginItem::Status::notRegistered);

    ASSERT_EQ(item.unregisterItem(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
    EXPECT_EQ(item.unregisterItem(), std::nullopt); // nothing to remove is no failure
}

TEST(XdgAutostart, ExecQuotingRoundTripsAndRefusesWhatCannotBeQuoted) {
    for (const std::string program : {"/usr/bin/plain", "/opt/a b/c", "/opt/q\"uo`te$/back\\slash/100%/x"}) {
        const auto exec = XdgAutostartLoginItem::execValue(program);
        ASSERT_TRUE(exec) << program;
        EXPECT_EQ(XdgAutostartLoginItem::programOfExec(*exec), program);
    }
    QTemporaryDir dir;
    const std::filesystem::path file =
        std::filesystem::path(dir.path().toStdString()) / "autostart" / "x.desktop";
    for (const std::string program : {"/opt/line\nbreak/x", "/opt/tab\there", ""}) {
        XdgAutostartLoginItem item(file, program);
        EXPECT_TRUE(item.registerItem().has_value());
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    // A hidden entry, a malformed Exec and an entry without one count as off.
    std::filesystem::create_directories(file.parent_path());
    for (const std::string body :
         {"[Desktop Entry]\nExec=/usr/bin/x\nHidden=true\n", "[Desktop Entry]\nExec=\"/usr/bin/x\n",
          "[Desktop Entry]\nType=Application\n", "[Other]\nExec=/usr/bin/x\n"}) {
        std::ofstream(file) << body;
        EXPECT_EQ(XdgAutostartLoginItem(file, "/usr/bin/x").status(), LoginItem::Status::notRegistered)
            << body;
    }
    std::ofstream(file) << "[Desktop Entry]\nExec = /usr/bin/x %u\n";
    EXPECT_EQ(XdgAutostartLoginItem(file, "/usr/bin/x").status(), LoginItem::Status::enabled);
}

class OpenAtLogin : public ::testing::Test {
protected:
    ModelFixture m;
};

TEST_F(OpenAtLogin, ThePublishedValuesAreReadBackAfterEachAttempt) {
    auto& model = m.start();
    EXPECT_FALSE(model.launchAtLoginUnavailable());
    model.setLaunchAtLogin(true);
    EXPECT_EQ(m.loginItem->registrations, 1);
    EXPECT_TRUE(model.launchAtLogin());
    model.setLaunchAtLogin(false);
    EXPECT_EQ(m.loginItem->unregistrations, 1);
    EXPECT_FALSE(model.launchAtLogin());

    // The desktop asks for approval: not on, but waiting.
    m.loginItem->answerToRegister = LoginItem::Status::requiresApproval;
    model.setLaunchAtLogin(true);
    EXPECT_FALSE(model.launchAtLogin());
    EXPECT_TRUE(model.launchAtLoginNeedsApproval());

    m.loginItem->current = LoginItem::Status::notRegistered;
    m.loginItem->registerFailure = "cannot write the entry";
    model.setLaunchAtLogin(true);
    EXPECT_EQ(m.linesWith("[qel] launch at login: cannot write the entry"), 1u);
    EXPECT_FALSE(model.launchAtLogin());
    EXPECT_FALSE(model.launchAtLoginNeedsApproval());
}

TEST_F(OpenAtLogin, ACopyOutsideTheInstalledFoldersIsNeverRegistered) {
    m.loginItem->programPath = "/home/a/src/lumivane/build/bin/lumivane-sender";
    m.loginItem->current = LoginItem::Status::enabled; // an older entry stays as the system reports it
    auto& model = m.start();
    EXPECT_TRUE(model.launchAtLoginUnavailable());
    model.setLaunchAtLogin(true);
    EXPECT_EQ(m.loginItem->registrations, 0);
    EXPECT_EQ(m.linesWith("[qel] launch at login: not registering a copy outside Applications "
                          "(/home/a/src/lumivane/build/bin/lumivane-sender)"),
              1u);
    EXPECT_TRUE(model.launchAtLogin());
}

TEST_F(OpenAtLogin, APreviewOnlyShowsTheRequestedValue) {
    QELSenderModel preview(QELSenderModel::Preview{});
    preview.setLaunchAtLogin(false);
    EXPECT_FALSE(preview.launchAtLogin());
    EXPECT_EQ(m.loginItem->unregistrations, 0);
}

TEST(ReportHeader, APreviewGivesOnlyTheAlwaysLines) {
    QELSenderModel preview(QELSenderModel::Preview{});
    const auto lines = linesOf(preview.diagnosticReportHeader());
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0],
              std::string("Lumivane ") + LUMIVANE_VERSION_STRING + " (" + LUMIVANE_BUILD_STRING + ")");
    EXPECT_NE(lines[1].find("(kernel "), std::string::npos);
    EXPECT_EQ(lines[2].rfind("This computer: ", 0), 0u);
    EXPECT_EQ(lines[3].rfind("Date 20", 0), 0u);
    EXPECT_EQ(lines[3].back(), 'Z');
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5].rfind("Phase: ", 0), 0u);
    EXPECT_EQ(lines[6].rfind("Lumivane: picture=", 0), 0u);
    EXPECT_EQ(lines[7], "");
    EXPECT_EQ(lines[8], "Log (last 30 minutes):");
}

TEST(ReportHeader, LinesOfTheServiceSessionAndChoices) {
    ModelFixture m;
    auto a = listedReceiver("A", 5120);
    a.receiverName = "Desk\niMac";     // outside text stays on its line
    a.version = std::string(300, '7'); // and is cut to a log field's length
    m.f.neighbours->receivers = {a, listedReceiver("B", 4480), listedReceiver("C", 5120)};
    m.f.neighbours->audioRelay = false;
    auto& model = m.start();
    auto& s = m.session();
    s.setSelectedReceiverID("receiver:A");

    for (const bool withCableTest : {false, true}) {
        SCOPED_TRACE(withCableTest);
        s.setCableTestResult(withCableTest ? std::optional<double>(9.5) : std::nullopt);
        const auto lines = linesOf(model.diagnosticReportHeader());
        ASSERT_EQ(lines.size(), withCableTest ? 17u : 16u);
        EXPECT_EQ(lines[6].rfind("Receiver: Desk\xE2\x8F\x8EiMac version=", 0), 0u) << lines[6];
        EXPECT_NE(lines[6].find("(300 bytes) hevc=true"), std::string::npos) << lines[6];
        EXPECT_EQ(lines[7].rfind("Receiver: Lumivane Receiver B ", 0), 0u);
        EXPECT_EQ(lines[8].rfind("Receiver: Lumivane Receiver C ", 0), 0u);
        EXPECT_EQ(lines[9], "Network Link add-on: false, audio add-on: false, input add-on: true");
        EXPECT_EQ(lines[10].rfind("Session: status=", 0), 0u);
        EXPECT_NE(lines[10].find(" transport=thunderboltBridge preset="), std::string::npos);
        EXPECT_NE(lines[10].find(" codec=automatic renderMatching="), std::string::npos);
        EXPECT_EQ(lines[11].rfind("Capture: ", 0), 0u);
        size_t next = 12;
        if (withCableTest) {
            EXPECT_EQ(lines[next++], "Cable test: 9.50 Gbit/s");
        }
        EXPECT_EQ(lines[next++].rfind("Security: ", 0), 0u);
        // The session's defaults: sound only here, the 5K picture, Metal rendering.
        EXPECT_EQ(lines[next++], "Lumivane: picture=native5k60Experimental sound=onlyThisMac mode=extended "
                                 "autoConnect=true login=false input=off rendering=metal");
        EXPECT_EQ(lines[next++], "");
        EXPECT_EQ(lines[next], "Log (last 30 minutes):");
    }
}

TEST(SetupChecks, RowsInEnglishOrChinese) {
    const std::vector<KGConfigurationCheck> results = {
        {"local_link",
         KGConfigurationCheckState::attention,
         "sender.diagnostics.local_link",
         "sender.diagnostics.local_link_missing",
         {}},
        {"local_link",
         KGConfigurationCheckState::passed,
         "sender.diagnostics.local_link",
         "sender.diagnostics.network_link_selected",
         {{"interface", "eth0"}}},
        {"later",
         KGConfigurationCheckState::pending,
         "sender.diagnostics.local_link",
         "sender.diagnostics.local_link_missing",
         {}},
    };
    const auto english = QELSenderModel::checks(results, KGDisplaySenderLanguage::english, {});
    ASSERT_EQ(english.size(), 3u);
    EXPECT_EQ(english[0].passed, false);
    EXPECT_EQ(english[0].detail, "No local interface holds the chosen address.");
    EXPECT_EQ(english[1].passed, true);
    EXPECT_EQ(english[1].detail, "Network link on eth0.");
    EXPECT_EQ(english[2].id, "later");
    EXPECT_EQ(english[2].passed, std::nullopt);
    for (auto other :
         {KGDisplaySenderLanguage::italian, KGDisplaySenderLanguage::german, KGDisplaySenderLanguage::french})
        EXPECT_EQ(QELSenderModel::checks(results, other, {}), english);
    EXPECT_EQ(QELSenderModel::checks(results, KGDisplaySenderLanguage::chinese, {})[0].detail,
              "没有本地接口持有所选地址。");
    EXPECT_TRUE(QELSenderModel::checks({}, KGDisplaySenderLanguage::chinese, {}).empty());
}

// This computer's screen and input rows say what gives them on this desktop; a permission of this
// computer that is missing offers the Permissions window its detail sends the person to. The
// receiver's granted rows stay "Granted.".
TEST(SetupChecks, ThisComputersRowsNameItsDesktopAndOpenThePermissionsWindowWhenMissing) {
    QELDesktopPlaces gnomeWayland;
    gnomeWayland.gnomeWayland = gnomeWayland.gnome = true;
    QELDesktopPlaces portal;
    portal.portal = true;
    KGConfigurationDiagnosticSnapshot snapshot;
    snapshot.requiresSenderAccessibility = snapshot.requiresReceiverInputMonitoring = true;
    const struct {
        const char* name;
        bool granted;
        QELDesktopPlaces places;
        const char* screen;
        const char* input;
        bool opens;
    } cases[] = {
        {"X11, granted",
         true,
         {},
         "Lumivane can read the X display.",
         "The X server takes Lumivane’s input.",
         false},
        {"GNOME on Wayland, granted", true, gnomeWayland,
         "GNOME’s screen cast shows this computer’s screen to Lumivane.",
         "GNOME’s remote desktop takes Lumivane’s input.", false},
        {"through the desktop portal, granted", true, portal,
         "The desktop portal shares this computer’s screen with Lumivane once you allow it in the desktop’s "
         "dialog.",
         "XWayland takes Lumivane’s input, for this desktop’s X programs only.", false},
        {"X11, missing",
         false,
         {},
         "Lumivane cannot read this computer’s screen: the Permissions window says why.",
         "Lumivane cannot send input to this computer: the Permissions window says why.",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        snapshot.hasScreenRecording = snapshot.senderAccessibilityGranted = c.granted;
        snapshot.receiverInputMonitoringGranted = false;
        const auto rows = QELSenderModel::checks(KGConfigurationDiagnostics::checks(snapshot),
                                                 KGDisplaySenderLanguage::english, c.places);
        std::map<std::string, QELSenderModel::Check> byID;
        for (const auto& row : rows)
            byID[row.id] = row;
        EXPECT_EQ(byID["screen_recording"].title, "Screen of this computer");
        EXPECT_EQ(byID["screen_recording"].detail, c.screen);
        EXPECT_EQ(byID["screen_recording"].opensPermissions, c.opens);
        EXPECT_EQ(byID["sender_accessibility"].detail, c.input);
        EXPECT_EQ(byID["sender_accessibility"].opensPermissions, c.opens);
        // The receiver's permissions are set on the receiver: nothing here opens them.
        EXPECT_EQ(byID["receiver_input_monitoring"].passed, false);
        EXPECT_FALSE(byID["receiver_input_monitoring"].opensPermissions);
        EXPECT_FALSE(byID["local_link"].opensPermissions);
    }
    snapshot.receiverInputMonitoringGranted = true;
    for (const auto& row : QELSenderModel::checks(KGConfigurationDiagnostics::checks(snapshot),
                                                  KGDisplaySenderLanguage::english, portal))
        if (row.id == "receiver_input_monitoring") {
            EXPECT_EQ(row.detail, "Granted.");
        }
}

} // namespace
} // namespace lumivane
