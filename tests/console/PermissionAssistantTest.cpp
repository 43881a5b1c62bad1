// The permission assistant: its rows by what the system grants, Allow, the settings, a relaunch
// that cannot start and one that can, and its language.
#include "ConsoleTestKit.h"

#include "console/KGDisplaySenderPermissionAssistant.h"
#include "platform/sim/MemoryUnifiedLog.h"

#include <QPushButton>
#include <QTest>

using namespace lumivane;
using namespace lumivane::testkit;

namespace {

// Neighbours whose program to relaunch the test names; quitting is only counted.
class RelaunchNeighbours final : public KGServiceNeighbours {
public:
    std::string programPath() const override { return program; }
    void terminate() override { ++terminations; }
    std::string program;
    int terminations = 0;
};

class Assistant : public ::testing::Test {
protected:
    void SetUp() override { w.f.otherNeighbours = neighbours; }
    KGDisplaySenderPermissionAssistant& open() {
        sheet = std::make_unique<KGDisplaySenderPermissionAssistant>(w.service());
        sheet->open();
        turn();
        return *sheet;
    }
    QWidget& row(const char* name) { return *child(*sheet, name); }
    void click(QWidget& root, const char* name) {
        QTest::mouseClick(child<QPushButton>(root, name), Qt::LeftButton);
        turn();
    }

    ConsoleWorld w;
    std::shared_ptr<RelaunchNeighbours> neighbours = std::make_shared<RelaunchNeighbours>();
    std::unique_ptr<KGDisplaySenderPermissionAssistant> sheet;
};

const char* const kRows[] = {"screenRecordingRow", "accessibilityRow", "inputMonitoringRow"};

} // namespace

TEST_F(Assistant, RowsFollowWhatTheSystemGrants) {
    const std::array<bool, 3> cases[] = {{true, true, true}, {false, false, false}, {false, true, false}};
    for (const auto& grants : cases) {
        w.permissions->grants = grants;
        open();
        for (size_t i = 0; i < 3; ++i) {
            QWidget& r = row(kRows[i]);
            EXPECT_EQ(child(r, "grantedSymbol")->isVisibleTo(&r), grants[i]) << kRows[i];
            EXPECT_EQ(child(r, "missingSymbol")->isVisibleTo(&r), !grants[i]) << kRows[i];
            EXPECT_EQ(child(r, "grantedText")->isVisibleTo(&r), grants[i]) << kRows[i];
            EXPECT_EQ(child(r, "allowButton")->isVisibleTo(&r), !grants[i]) << kRows[i];
        }
    }
    EXPECT_EQ(textOf(row("screenRecordingRow"), "rowTitle"), "Screen & System Audio Recording");
    EXPECT_EQ(textOf(row("accessibilityRow"), "rowTitle"), "Accessibility");
    EXPECT_EQ(textOf(row("inputMonitoringRow"), "rowTitle"), "Input Monitoring");
}

TEST_F(Assistant, AllowAsksAndRechecksWhateverTheAnswer) {
    w.permissions->grants = {false, false, false};
    open();
    const int opened = w.service().privacyPermissionsRevision();
    EXPECT_GE(opened, 1) << "coming on screen asks again";

    click(row("accessibilityRow"), "allowButton");
    ASSERT_EQ(w.permissions->requests.size(), 1u);
    EXPECT_EQ(w.permissions->requests[0], Permissions::Kind::accessibility);
    EXPECT_EQ(w.service().privacyPermissionsRevision(), opened + 1);
    EXPECT_TRUE(child(row("accessibilityRow"), "allowButton")->isVisibleTo(sheet.get())) << "not granted yet";

    // The answer arrives later: the next re-check shows it.
    w.permissions->grants = {false, true, false};
    click(row("inputMonitoringRow"), "allowButton");
    EXPECT_EQ(w.permissions->requests.back(), Permissions::Kind::inputMonitoring);
    EXPECT_EQ(w.service().privacyPermissionsRevision(), opened + 2);
    EXPECT_FALSE(child(row("accessibilityRow"), "allowButton")->isVisibleTo(sheet.get()));
    EXPECT_TRUE(child(row("accessibilityRow"), "grantedText")->isVisibleTo(sheet.get()));
}

TEST_F(Assistant, OpenSettingsAlwaysOpensTheScreenRecordingPage) {
    w.permissions->grants = {true, false, true};
    open();
    click(*sheet, "openSettingsButton");
    ASSERT_EQ(w.settings->opened.size(), 1u);
    EXPECT_NE(w.settings->opened[0].find("Privacy_ScreenCapture"), std::string::npos);
    EXPECT_TRUE(w.permissions->requests.empty());
}

TEST_F(Assistant, ARelaunchThatCannotStartLeavesTheSheetUsable) {
    auto log = std::make_shared<MemoryUnifiedLog>();
    const auto previous = UnifiedLog::sharedPointer();
    UnifiedLog::setShared(log);
    neighbours->program = "/nonexistent/lumivane-sender";
    w.service().setShowingPermissionAssistant(true);
    open();
    click(*sheet, "restartButton");
    EXPECT_EQ(neighbours->terminations, 0);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(w.service().showingPermissionAssistant());
    bool logged = false;
    for (const auto& entry : log->all())
        logged =
            logged || entry.message.find("[permissions] unable to schedule relaunch: ") != std::string::npos;
    EXPECT_TRUE(logged);

    // A program that can start again: this one quits for it.
    neighbours->program = "/bin/true";
    click(*sheet, "restartButton");
    EXPECT_EQ(neighbours->terminations, 1);
    UnifiedLog::setShared(previous);
}

TEST_F(Assistant, TextsFollowTheLanguageWhileOpen) {
    w.permissions->grants = {false, true, true};
    open();
    EXPECT_EQ(textOf(*sheet, "assistantTitle"), "Lumivane Permissions");
    const struct {
        KGDisplaySenderLanguage language;
        const char* title;
        const char* screen;
        const char* done;
    } cases[] = {
        {KGDisplaySenderLanguage::german, "Lumivane-Berechtigungen", "Bildschirmaufnahme", "Fertig"},
        {KGDisplaySenderLanguage::chinese, "Lumivane权限", "录屏与系统录音", "完成"},
        {KGDisplaySenderLanguage::italian, "Permessi di Lumivane", "Registrazione schermo", "Fine"},
    };
    for (const auto& c : cases) {
        w.service().setLanguage(c.language);
        turn();
        EXPECT_EQ(textOf(*sheet, "assistantTitle"), QString::fromUtf8(c.title));
        EXPECT_EQ(textOf(row("screenRecordingRow"), "rowTitle"), QString::fromUtf8(c.screen));
        EXPECT_EQ(textOf(*sheet, "doneButton"), QString::fromUtf8(c.done));
        EXPECT_FALSE(textOf(*sheet, "assistantIntro").contains("macOS"));
    }
}
