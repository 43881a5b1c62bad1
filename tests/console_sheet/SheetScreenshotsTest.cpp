// Pictures of the sheet in English and Chinese: a streaming session with its connection locked, a
// session the receiver controls with two bindings, and the diagnostics with checks and details.
#include "SheetTestKit.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace lumivane;
using namespace lumivane::sheettest;

namespace {

class SheetScreenshots : public SheetFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        f.defaults->setString("qv.kgdisplaysender.language", GetParam());
        SheetFixture::SetUp();
        f.defaults->setString("qv.kgdisplaysender.language", GetParam());
        f.neighbours->receivers = {receiver("R1", "Studio Display", "169.254.10.9")};
        session().setSelectedReceiverID("receiver:R1");
        session().setLocalInterfaceIP("169.254.10.2");
        session().setReceiverIP("169.254.10.9");
    }
    bool chinese() const { return std::string(GetParam()) == "chinese"; }
    QString suffix() const { return chinese() ? "zh" : "en"; }
    std::string text(const char* key) {
        return KGLocalizationStore::shared().string(key, service().language());
    }
    // Nested layouts pass a new height up one level per turn.
    static void settle() {
        for (int i = 0; i < 8; ++i)
            QApplication::processEvents();
    }
    void show() {
        sheet->show();
        settle();
        EXPECT_EQ(testkit::cutTexts(*sheet), QStringList());
    }
};

} // namespace

TEST_P(SheetScreenshots, AStreamingSessionWithItsConnectionLocked) {
    session().setCaptureSource(KGDisplayCaptureSource::extendedDesktop);
    session().setStreaming(true);
    open();
    show();
    EXPECT_FALSE(find<QWidget>("transport")->isEnabled());
    const QStringList shown = texts();
    const QStringList titles = chinese() ? QStringList{QString::fromUtf8("连接"), QString::fromUtf8("输出"),
                                                       QString::fromUtf8("诊断")}
                                         : QStringList{"Connection", "Output", "Diagnostics"};
    for (const QString& title : titles)
        EXPECT_TRUE(shown.contains(title)) << title.toStdString();
    EXPECT_TRUE(shown.contains("169.254.10.9"));
    shoot("streaming-" + suffix());
}

TEST_P(SheetScreenshots, TheReceiverInControlWithTwoBindings) {
    session().setInputBindings(
        {KGInputBinding::make({123, 3}, {123, 1}), KGInputBinding::make({124, 3}, {124, 1}, false)});
    session().setInputControlRole(KGInputControlRole::receiverMaster);
    permissions->setOverride(Permissions::Kind::accessibility, false);
    open();
    show();
    const QStringList shown = texts();
    EXPECT_TRUE(shown.contains(QString::fromUtf8("⌃⌥←")));
    EXPECT_TRUE(shown.contains(QString::fromStdString(text("sender.input_bindings.title"))));
    auto* bindings = find<QWidget>("bindingsCard");
    ASSERT_TRUE(bindings);
    sheet->findChild<QScrollArea*>("sheetScroll")->ensureWidgetVisible(bindings, 0, 0);
    QApplication::processEvents();
    shoot("receiver-master-" + suffix());
}

TEST_P(SheetScreenshots, DiagnosticsWithChecksAndDetails) {
    session().setCableTestResult(9.41);
    session().setCaptureDisplayText(text("sender.capture_display.na"));
    session().setDisplayStateText(text("sender.display_state.na"));
    open();
    show();
    QTest::mouseClick(find<QPushButton>("checkConfiguration"), Qt::LeftButton);
    find<QToolButton>("detailsToggle")->click();
    settle();
    EXPECT_EQ(testkit::cutTexts(*sheet), QStringList());
    const QStringList shown = texts();
    EXPECT_TRUE(shown.contains("9.41 Gbit/s"));
    EXPECT_TRUE(shown.contains(QString::fromStdString(text("sender.cable_test.button"))));
    auto* bar = sheet->findChild<QScrollArea*>("sheetScroll")->verticalScrollBar();
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    shoot("diagnostics-" + suffix());
}

// This computer's screen cannot be read: its row offers the Permissions window.
TEST_P(SheetScreenshots, DiagnosticsWithThisComputersScreenMissing) {
    f.neighbours->grants.screenRecording = false;
    open();
    show();
    QTest::mouseClick(find<QPushButton>("checkConfiguration"), Qt::LeftButton);
    settle();
    EXPECT_EQ(testkit::cutTexts(*sheet), QStringList());
    EXPECT_TRUE(texts().contains(QString::fromStdString(text("sender.diagnostics.open_permissions"))));
    shoot("diagnostics-screen-missing-" + suffix());
}

// GNOME's compositor has not answered yet: this computer's rows wait, naming it, and offer nothing
// to mend.
TEST_P(SheetScreenshots, DiagnosticsBeforeTheCompositorAnswers) {
    session().setInputControlRole(KGInputControlRole::receiverMaster);
    f.neighbours->grants.screenRecordingNotKnownYet = true;
    f.neighbours->grants.accessibilityNotKnownYet = true;
    open();
    show();
    QTest::mouseClick(find<QPushButton>("checkConfiguration"), Qt::LeftButton);
    settle();
    EXPECT_EQ(testkit::cutTexts(*sheet), QStringList());
    const QStringList shown = texts();
    EXPECT_EQ(shown.count(QString::fromStdString(text(KGConfigurationDiagnostics::kNotKnownYetKey))), 2);
    EXPECT_FALSE(shown.contains(QString::fromStdString(text("sender.diagnostics.open_permissions"))));
    auto* bar = sheet->findChild<QScrollArea*>("sheetScroll")->verticalScrollBar();
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    shoot("diagnostics-compositor-asked-" + suffix());
}

TEST_P(SheetScreenshots, AnAddressPastTheLongestSaysWhy) {
    open();
    show();
    auto* field = find<QLineEdit>("receiverAddress");
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QGuiApplication::clipboard()->setText(QString(5000, QLatin1Char('x')));
    QTest::keySequence(field, QKeySequence::Paste);
    settle();
    EXPECT_EQ(field->text().toStdString(), "169.254.10.9");
    EXPECT_TRUE(texts().contains(
        QString::fromStdString(text("sheet.connection.address_too_long")).replace("%{limit}", "253")));
    EXPECT_EQ(testkit::cutTexts(*sheet), QStringList());
    shoot("address-too-long-" + suffix());
}

INSTANTIATE_TEST_SUITE_P(Languages, SheetScreenshots, ::testing::Values("english", "chinese"),
                         [](const auto& param) { return std::string(param.param); });

// The check when the receiver controls this computer and the X server takes the input: the row
// says so, where "Granted." would be another system's word for it.
TEST_P(SheetScreenshots, TheCheckSaysWhatTakesThisComputersInput) {
    session().setInputControlRole(KGInputControlRole::receiverMaster);
    permissions->setOverride(Permissions::Kind::accessibility, true);
    open();
    show();
    QTest::mouseClick(find<QPushButton>("checkConfiguration"), Qt::LeftButton);
    settle();
    EXPECT_EQ(testkit::cutTexts(*sheet), QStringList());
    const QStringList shown = texts();
    for (const char* key :
         {"sender.diagnostics.sender_accessibility", "sender.diagnostics.sender_accessibility_granted.x11"})
        EXPECT_TRUE(shown.contains(QString::fromStdString(text(key)))) << key;
    auto* bar = sheet->findChild<QScrollArea*>("sheetScroll")->verticalScrollBar();
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    shoot("input-granted-checks-" + suffix());
}

// The warning and the check when this computer's keyboard and mouse cannot be read, in the words
// of an X11 desktop.
TEST_P(SheetScreenshots, ThisComputersKeyboardAndMouseCannotBeRead) {
    session().setInputControlRole(KGInputControlRole::senderMaster);
    permissions->setOverride(Permissions::Kind::inputMonitoring, false);
    f.neighbours->grants.inputMonitoring = false;
    open();
    show();
    auto* warning = find<QWidget>("warningListenHere");
    ASSERT_TRUE(warning);
    QStringList shown = texts();
    for (const char* key : {"sheet.warning.listen_here.title", "sheet.warning.listen_here.body.x11",
                            "sheet.warning.listen_here.action"})
        EXPECT_TRUE(shown.contains(QString::fromStdString(text(key)))) << key;
    sheet->findChild<QScrollArea*>("sheetScroll")->ensureWidgetVisible(warning, 0, 0);
    QApplication::processEvents();
    shoot("listen-here-" + suffix());

    QTest::mouseClick(find<QPushButton>("checkConfiguration"), Qt::LeftButton);
    settle();
    EXPECT_EQ(testkit::cutTexts(*sheet), QStringList());
    shown = texts();
    for (const char* key :
         {"sender.diagnostics.sender_input_monitoring", "sender.diagnostics.input_monitoring_missing"})
        EXPECT_TRUE(shown.contains(QString::fromStdString(text(key)))) << key;
    auto* bar = sheet->findChild<QScrollArea*>("sheetScroll")->verticalScrollBar();
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    shoot("listen-here-checks-" + suffix());
}
