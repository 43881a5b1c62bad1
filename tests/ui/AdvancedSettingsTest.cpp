// The Advanced pane: paired receivers and forgetting them, the dates in both languages, the setup
// check and its request, the connection choices, the full console and saving the report.
#include "SettingsTestKit.h"
#include "model/ModelReceivers.h"
#include "platform/SystemSettings.h"
#include "platform/sim/RecordedSystemSettings.h"
#include "support/QELReportDestination.h"
#include "testing/MissingPart.h"
#include "testing/TempHome.h"
#include "ui/settings/QELAdvancedSettings.h"
#include "ui/settings/QELGeneralSettings.h"
#include "ui/settings/QELPairedReceiversSection.h"
#include "ui/settings/QELReportFileDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <fstream>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace lumivane {
namespace {

using testkit::child;
using Op = FailingKeychain::Operation;

QStringList pairedNames(QWidget& pane) {
    QStringList out;
    for (auto* label : pane.findChildren<QLabel*>("pairedName"))
        if (label->isVisibleTo(&pane)) out << label->text();
    return out;
}

// Presses Forget on the row of `name`, then `answer` in the confirmation.
void forget(QELAdvancedSettings& pane, const QELPairedReceiver& paired, const char* answer) {
    auto* row = pane.findChild<QWidget*>(QString::fromStdString("paired-" + paired.id));
    ASSERT_NE(row, nullptr) << paired.name;
    testkit::click(*row, "forget");
    QMessageBox* box = pane.paired().confirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().toStdString(),
              "Forget “" + paired.name + "”? You’ll enter its pairing code again next time.");
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->windowTitle(), "Paired receivers"); // not the program's file name
    ASSERT_EQ(pane.paired().forgetting(), paired);
    testkit::click(*box, answer);
    EXPECT_FALSE(pane.paired().forgetting());
}

// A bundled Network Link add-on, off, past the one-time reset.
void offerNetworkLink(testkit::SettingsFixture& s) {
    s.m.f.defaults->setBool("qel.networkLinkReset.1.1", true);
    KGAddonRecord link;
    link.manifest.id = "bundled.net";
    link.manifest.capabilities = {KGAddonCapability::networkLink};
    link.origin = KGAddonOrigin::bundled;
    s.m.f.neighbours->addons = {link};
}

QELAdvancedSettings::Actions noActions() {
    return {};
}

TEST(AdvancedSettings, ForgetWithCancelConfirmAndARefusingKeychain) {
    testkit::SettingsFixture s;
    auto& model = s.start();
    QELAdvancedSettings pane(model, model.strings(), s.navigation, noActions());
    pane.show();
    EXPECT_TRUE(child<QWidget>(pane, "noPairedReceivers")->isVisibleTo(&pane));
    EXPECT_EQ(pane.findChild<QAbstractButton*>("forget"), nullptr);

    const auto office = s.pair("Office <b>&amp;</b>"); // a name is shown as it stands
    const auto kitchen = s.pair("Kitchen");
    pane.hide();
    pane.show(); // showing again reloads the list
    QStringList names = pairedNames(pane);
    names.sort();
    EXPECT_EQ(names, (QStringList{"Kitchen", "Office <b>&amp;</b>"}));

    forget(pane, kitchen, "cancelForget");
    EXPECT_EQ(pairedNames(pane).size(), 2);
    EXPECT_FALSE(model.forgetFailure());

    s.keychain->fail(Op::Delete, errSecInteractionNotAllowed);
    s.keychain->fail(Op::DeleteByReference, errSecInteractionNotAllowed);
    forget(pane, office, "confirmForget");
    EXPECT_EQ(pairedNames(pane).size(), 2);
    EXPECT_TRUE(testkit::visibleTexts(pane).contains(QString::fromStdString(
        "Couldn’t forget “Office <b>&amp;</b>”. This computer could not delete its pairing "
        "keys in " +
        QELStrings::pairingKeysFolder() + "; it is still paired.")))
        << testkit::visibleTexts(pane).join("|").toStdString();

    s.keychain->healAll();
    forget(pane, kitchen, "confirmForget");
    EXPECT_EQ(pairedNames(pane), QStringList{"Office <b>&amp;</b>"});
    EXPECT_EQ(pane.findChild<QWidget*>("forgetFailure"), nullptr) << "a later success removes the note";
}

TEST(AdvancedSettings, PairingDatesInBothLanguagesUnderUTC) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    QELSenderModel::Preview preview;
    // 23:30 on 5 January in UTC: a zone east of it would show the 6th.
    const auto late = std::chrono::system_clock::time_point(std::chrono::seconds(1767655800));
    preview.paired = {{"00112233445566778899aabbccddeeff", "Studio", late}};
    QELSenderModel model(preview);
    QELSettingsNavigation navigation;
    QELAdvancedSettings chinese(model, QELStrings(true), navigation, noActions());
    EXPECT_TRUE(testkit::visibleTexts(chinese).contains("2026年1月5日配对"));
    QELAdvancedSettings english(model, QELStrings(false), navigation, noActions());
    QString line;
    for (const QString& text : testkit::visibleTexts(english))
        if (text.startsWith("Paired ")) line = text;
    EXPECT_TRUE(line.contains("Jan") && line.contains(QRegularExpression("\\b5\\b")) &&
                line.contains("2026") && !line.contains(QRegularExpression("\\b6\\b")))
        << line.toStdString();
}

// The check rows as "<id>:<mark's accessible name>".
QStringList checkRows(QELAdvancedSettings& pane) {
    QStringList out;
    for (QWidget* row : pane.findChildren<QWidget*>())
        if (row->objectName().startsWith("check-") && row->isVisibleTo(&pane))
            out << row->objectName().mid(6) + ":" + row->findChild<QWidget*>("checkMark")->accessibleName();
    return out;
}

TEST(AdvancedSettings, TheCheckRequestIsConsumedOnceAndPhaseChangesRecomputeOnlyAfterAFirstRun) {
    testkit::SettingsFixture s;
    auto& model = s.start();
    QELAdvancedSettings pane(model, model.strings(), s.navigation, noActions());
    pane.show();
    s.m.f.neighbours->announce({testkit::listedReceiver("A", 5120)});
    testkit::ModelFixture::turn();
    EXPECT_TRUE(checkRows(pane).isEmpty()) << "no check yet: a phase change adds nothing";
    pane.hide();

    s.navigation.setCheckSetup(true);
    EXPECT_TRUE(s.navigation.checkSetup()) << "the pane is not on screen: the request waits";
    pane.show();
    EXPECT_FALSE(s.navigation.checkSetup());
    const QStringList first = checkRows(pane);
    EXPECT_TRUE(first.contains("receiver_profile:Checked after connecting"))
        << first.join(", ").toStdString();

    // What the session learns shows at the next phase change.
    s.m.session().setReceiverSupportsHEVCDecodeHint(true);
    EXPECT_EQ(checkRows(pane), first);
    const QELPhase before = model.phase();
    s.m.f.neighbours->announce({});
    testkit::ModelFixture::turn();
    ASSERT_FALSE(model.phase() == before);
    EXPECT_TRUE(checkRows(pane).contains("receiver_profile:Passed"))
        << checkRows(pane).join(", ").toStdString();

    // A request while the pane shows runs at once; so does the button, which also clears a request.
    s.m.session().setReceiverSupportsHEVCDecodeHint(std::nullopt);
    s.navigation.setCheckSetup(true);
    EXPECT_FALSE(s.navigation.checkSetup());
    EXPECT_TRUE(checkRows(pane).contains("receiver_profile:Checked after connecting"));
    testkit::click(pane, "checkSetup");
    EXPECT_FALSE(s.navigation.checkSetup());
}

// This computer's screen row names what reads it here; missing, its detail sends the person to the
// Permissions window and the row opens it (this computer's privacy page, which is that window).
TEST(AdvancedSettings, ThisComputersMissingScreenOpensThePermissionsWindowFromItsRow) {
    for (const bool chinese : {false, true}) {
        testkit::SettingsFixture s;
        auto settings = std::make_shared<RecordedSystemSettings>();
        auto previous = SystemSettings::setShared(settings);
        auto& model = s.start();
        if (chinese) s.m.f.service().setLanguage(KGDisplaySenderLanguage::chinese);
        QELAdvancedSettings pane(model, model.strings(), s.navigation, noActions());
        pane.show();
        testkit::click(pane, "checkSetup");
        auto* screen = pane.findChild<QWidget*>("check-screen_recording");
        ASSERT_NE(screen, nullptr);
        EXPECT_TRUE(testkit::visibleTexts(*screen).contains(chinese ? "Lumivane 可以读取 X 显示。"
                                                                    : "Lumivane can read the X display."))
            << testkit::visibleTexts(*screen).join("|").toStdString();
        EXPECT_EQ(screen->findChild<QPushButton*>("openPermissions"), nullptr) << "granted: nothing to open";

        s.m.f.neighbours->grants.screenRecording = false;
        testkit::click(pane, "checkSetup");
        screen = pane.findChild<QWidget*>("check-screen_recording");
        ASSERT_NE(screen, nullptr);
        auto* open = screen->findChild<QPushButton*>("openPermissions");
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->text(), chinese ? "打开权限" : "Open Permissions");
        testkit::saveShot(
            testkit::render(*pane.findChild<QWidget*>("diagnostics"), 2.0),
            QString("%1-settings-advanced-check-screen-missing.png").arg(chinese ? "zh" : "en"));
        int buttons = 0;
        for (QWidget* row : pane.findChildren<QWidget*>())
            if (row->objectName().startsWith("check-") && row->findChild<QPushButton*>("openPermissions"))
                ++buttons;
        EXPECT_EQ(buttons, 1) << "only this computer's missing permission opens the window";
        QTest::mouseClick(open, Qt::LeftButton);
        EXPECT_EQ(settings->opened,
                  std::vector<std::string>{
                      "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"});
        SystemSettings::setShared(previous);
    }
}

// Before GNOME's compositor answered, this computer's rows wait and name it, with nothing to open;
// once it answers, the check shown is made again by itself.
TEST(AdvancedSettings, RowsNotKnownYetAreCheckedAgainOnceTheDesktopAnswers) {
    using Kind = Permissions::Kind;
    for (const bool chinese : {false, true}) {
        testkit::SettingsFixture s;
        s.m.permissions->setNotKnownYet(Kind::screenRecording, true);
        s.m.f.neighbours->grants.screenRecordingNotKnownYet = true;
        auto& model = s.start();
        if (chinese) s.m.f.service().setLanguage(KGDisplaySenderLanguage::chinese);
        QELAdvancedSettings pane(model, model.strings(), s.navigation, noActions());
        pane.show();
        testkit::click(pane, "checkSetup");
        auto* screen = pane.findChild<QWidget*>("check-screen_recording");
        ASSERT_NE(screen, nullptr);
        EXPECT_TRUE(testkit::visibleTexts(*screen).contains(
            chinese ? "尚不清楚：GNOME 的合成器还没有响应 Lumivane。"
                    : "Not known yet: GNOME’s compositor has not answered Lumivane yet."))
            << testkit::visibleTexts(*screen).join("|").toStdString();
        EXPECT_EQ(screen->findChild<QPushButton*>("openPermissions"), nullptr);
        const QWidget* diagnostics = pane.findChild<QWidget*>("diagnostics");
        EXPECT_FALSE(testkit::visibleTexts(*diagnostics).join(" ").contains("[[")) << "a key with no text";
        testkit::saveShot(testkit::render(*pane.findChild<QWidget*>("diagnostics"), 2.0),
                          QString("%1-settings-advanced-check-not-known-yet.png").arg(chinese ? "zh" : "en"));

        s.m.f.neighbours->grants.screenRecordingNotKnownYet = false;
        s.m.permissions->setNotKnownYet(Kind::screenRecording, false);
        testkit::ModelFixture::turn();
        EXPECT_TRUE(checkRows(pane).contains(chinese ? "screen_recording:通过" : "screen_recording:Passed"))
            << checkRows(pane).join(", ").toStdString();
    }
}

// GNOME's compositor that did not answer and answers later, with no press: the row of this
// computer's input, which changes no phase, is checked again by itself too.
TEST(AdvancedSettings, AFailedRowOfThisComputerIsCheckedAgainOnceTheDesktopAnswers) {
    using Kind = Permissions::Kind;
    testkit::SettingsFixture s;
    s.m.permissions->setOverride(Kind::accessibility, false);
    s.m.f.neighbours->grants.accessibility = false;
    auto& model = s.start();
    model.setInputRole(QELInputRole::iMacControlsMac);
    s.m.f.session(0).setInputControlRole(KGInputControlRole::receiverMaster);
    QELAdvancedSettings pane(model, model.strings(), s.navigation, noActions());
    pane.show();
    testkit::click(pane, "checkSetup");
    ASSERT_TRUE(checkRows(pane).contains("sender_accessibility:Needs attention"))
        << checkRows(pane).join(", ").toStdString();
    const QELPhase phase = model.phase();

    s.m.f.neighbours->grants.accessibility = true;
    s.m.permissions->setOverride(Kind::accessibility, std::nullopt);
    s.m.permissions->setNotKnownYet(Kind::accessibility, false); // tells its observers
    testkit::ModelFixture::turn();
    EXPECT_EQ(model.phase(), phase);
    EXPECT_TRUE(checkRows(pane).contains("sender_accessibility:Passed"))
        << checkRows(pane).join(", ").toStdString();
}

// The settings window is kept when closed: opened again, it shows the check as things are now, not
// as they were when Check Setup was last pressed.
TEST(AdvancedSettings, ChecksShownAgainAreComputedAfresh) {
    testkit::SettingsFixture s;
    auto& model = s.start();
    QELAdvancedSettings pane(model, model.strings(), s.navigation, noActions());
    pane.show();
    testkit::click(pane, "checkSetup");
    EXPECT_TRUE(checkRows(pane).contains("receiver_profile:Checked after connecting"));
    pane.hide();
    s.m.session().setReceiverSupportsHEVCDecodeHint(true); // learnt while the window was closed
    pane.show();
    EXPECT_TRUE(checkRows(pane).contains("receiver_profile:Passed"))
        << checkRows(pane).join(", ").toStdString();
}

TEST(AdvancedSettings, WithoutAServiceTheCheckShowsNoRowsAndTheChoicesReadTheirDefaults) {
    QELSenderModel model{QELSenderModel::Preview{}};
    QELSettingsNavigation navigation;
    int consoles = 0;
    QELAdvancedSettings::Actions actions;
    actions.openConsole = [&] { ++consoles; };
    QELAdvancedSettings pane(model, QELStrings(false), navigation, actions);
    pane.show();
    navigation.setCheckSetup(true);
    EXPECT_FALSE(navigation.checkSetup());
    EXPECT_TRUE(checkRows(pane).isEmpty());
    EXPECT_TRUE(child<QCheckBox>(pane, "allowUnencrypted")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(pane, "largerPointer")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(pane, "networkLink")->isChecked());
    EXPECT_FALSE(child<QComboBox>(pane, "connectOver")->isVisibleTo(&pane));
    EXPECT_EQ(child<QComboBox>(pane, "rendering")->currentText(), "Less CPU (Metal)") << "nothing stored";
    testkit::click(pane, "openConsole");
    EXPECT_EQ(consoles, 1);
}

TEST(AdvancedSettings, ConnectOverShowsOnlyWithTheNetworkLinkAndChoicesWriteThrough) {
    testkit::SettingsFixture s;
    offerNetworkLink(s);
    auto& model = s.start();
    QELAdvancedSettings pane(model, model.strings(), s.navigation, noActions());
    pane.show();
    auto* connectOver = child<QComboBox>(pane, "connectOver");
    EXPECT_FALSE(connectOver->isVisible());
    testkit::click(pane, "networkLink");
    EXPECT_TRUE(model.networkLinkEnabled());
    EXPECT_TRUE(connectOver->isVisible());
    connectOver->setFocus();
    QTest::keyClick(connectOver, Qt::Key_Down);
    EXPECT_EQ(model.connection(), QELConnection::network);

    auto* rendering = child<QComboBox>(pane, "rendering");
    rendering->setFocus();
    QTest::keyClick(rendering, Qt::Key_Up);
    EXPECT_EQ(model.rendering(), QELRendering::openGL);
    testkit::click(pane, "largerPointer");
    EXPECT_TRUE(model.largeCursor());
    testkit::click(pane, "allowUnencrypted");
    EXPECT_FALSE(model.allowUnencrypted());
}

// A save dialog that answers with a set path, or cancels with none.
struct FakeDialog final : QELReportSaveDialog {
    std::optional<std::filesystem::path> answer;
    std::vector<std::string> asked;
    std::optional<std::filesystem::path> chooseLocation(const std::string& suggestedName) override {
        asked.push_back(suggestedName);
        return answer;
    }
};
struct FakeRevealer final : QELFileRevealer {
    std::vector<std::filesystem::path> revealed;
    void reveal(const std::filesystem::path& file) override { revealed.push_back(file); }
};

// Makes `folder` unwritable even for root: a read-only bind mount in a mount namespace of this
// test's own process. False when neither works here.
bool makeReadOnly(const std::filesystem::path& folder) {
    ::chmod(folder.c_str(), 0555);
    if (std::ofstream(folder / "probe").good() == false) return true;
    std::filesystem::remove(folder / "probe");
    if (::unshare(CLONE_NEWNS) != 0) return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    return ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

TEST(AdvancedSettings, SaveReportCancelledSavedAndRefusedByAReadOnlyFolder) {
    testkit::SettingsFixture s;
    auto& model = s.start();
    auto dialog = std::make_shared<FakeDialog>();
    auto revealer = std::make_shared<FakeRevealer>();
    QELAdvancedSettings::Actions actions;
    actions.report = {dialog, revealer};
    QELAdvancedSettings pane(model, model.strings(), s.navigation, actions);
    pane.show();
    QSignalSpy saved(&pane.diagnostics(), &QELDiagnosticsSection::reportSaved);

    testkit::click(pane, "saveReport"); // cancelled
    EXPECT_EQ(dialog->asked, std::vector<std::string>{"Lumivane report.txt"});
    testkit::ModelFixture::turn();
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(pane.diagnostics().saveFailure(), nullptr);

    // The folder is made read-only before the report's writer thread exists, so that thread
    // starts in the same mount namespace.
    const testkit::TempDir reports;
    const auto folder = reports.path();
    const auto locked = folder / "locked";
    std::filesystem::create_directories(locked);
    // The read-only mount goes before the folder does.
    struct Unmount {
        std::filesystem::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{locked};
    if (!makeReadOnly(locked)) SKIP_MISSING_PART() << "no way to make a folder read-only here";
    dialog->answer = locked / "Lumivane report.txt";
    testkit::click(pane, "saveReport");
    ASSERT_TRUE(saved.wait(20000));
    EXPECT_TRUE(revealer->revealed.empty());
    QMessageBox* warning = pane.diagnostics().saveFailure();
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->text().toStdString(),
              "The report couldn’t be saved to “" + dialog->answer->string() + "”.");
    EXPECT_EQ(warning->informativeText(), "Choose another folder and try again.");
    EXPECT_EQ(warning->textFormat(), Qt::PlainText);
    EXPECT_EQ(warning->windowTitle(), "Report for support");

    dialog->answer = folder / "Lumivane report.txt";
    testkit::click(pane, "saveReport");
    ASSERT_TRUE(saved.wait(20000));
    EXPECT_EQ(revealer->revealed, std::vector<std::filesystem::path>{*dialog->answer});
    std::ifstream written(*dialog->answer);
    std::string firstLine;
    std::getline(written, firstLine);
    EXPECT_FALSE(firstLine.empty());
    EXPECT_EQ(firstLine, model.diagnosticReportHeader().substr(0, firstLine.size()));
}

// The program may have been started anywhere (a launcher's folder, /): the dialog opens where the
// person keeps files.
TEST(AdvancedSettings, TheReportDialogOpensInTheDocumentsFolderElseInTheHomeFolder) {
    const QString home = QDir::homePath(); // this case's own, without a documents folder
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_FALSE(QFileInfo(documents).exists()) << documents.toStdString();
    const QString started = QDir::currentPath();
    QDir::setCurrent(QDir::tempPath());
    const auto opensIn = [](bool zh) {
        return QELReportFileDialog(zh).directory().absolutePath().toStdString();
    };
    EXPECT_EQ(opensIn(false), QDir(home).absolutePath().toStdString());
    ASSERT_TRUE(QDir().mkpath(documents));
    EXPECT_EQ(opensIn(true), QDir(documents).absolutePath().toStdString());
    QDir::setCurrent(started);
}

TEST(SettingsPickers, AWheelNotchChangesAPickerOnlyWhenItHasTheFocus) {
    testkit::SettingsFixture s;
    offerNetworkLink(s);
    auto& model = s.start();
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* advanced = new QELAdvancedSettings(model, model.strings(), s.navigation, noActions());
    auto* general = new QELGeneralSettings(model, model.strings(), nullptr, false);
    column->addWidget(general);
    column->addWidget(advanced);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    testkit::click(*advanced, "networkLink");
    ASSERT_TRUE(model.networkLinkEnabled());
    auto choices = [&] {
        return std::to_string(int(model.connection())) + "|" + std::to_string(int(model.rendering())) + "|" +
               std::to_string(int(s.m.f.service().language()));
    };
    for (const char* name : {"languagePicker", "connectOver", "rendering"}) {
        SCOPED_TRACE(name);
        auto* picker = child<QComboBox>(window, name);
        ASSERT_TRUE(picker && picker->isVisible() && picker->isEnabled());
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        const int index = picker->currentIndex();
        const std::string before = choices();
        for (int notches : {-1, +1})
            EXPECT_FALSE(testkit::turnWheel(*picker, notches)) << "the window scrolls instead";
        EXPECT_EQ(picker->currentIndex(), index);
        EXPECT_EQ(choices(), before);
        EXPECT_FALSE(picker->hasFocus()) << "the wheel gives no focus";

        picker->setFocus();
        ASSERT_TRUE(picker->hasFocus());
        EXPECT_TRUE(testkit::turnWheel(*picker, index + 1 < picker->count() ? -1 : +1));
        EXPECT_NE(picker->currentIndex(), index);
        EXPECT_NE(choices(), before);
    }
}

} // namespace
} // namespace lumivane
