// The console over a hand-made model: a person's road through the window, a card, the session's
// sheet, the permission assistant and the status menu, clicked and typed on named widgets; what
// each step asked of the model is read from its recorded calls.
#include "ConsoleTestKit.h"

#include "console/KGDisplaySenderContentView.h"
#include "console/KGDisplaySenderPermissionAssistant.h"
#include "console/KGDisplaySenderSessionCard.h"
#include "console/statusitem/KGDisplaySenderStatusItemController.h"
#include "ui/menu/KGMenuSliderTarget.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>

using namespace lumivane;
using namespace lumivane::testkit;

namespace {

KGConsoleSession session(const std::string& id, const std::string& title, bool connected) {
    KGConsoleSession shown;
    shown.id = id;
    shown.title = title;
    shown.status = connected ? "Streaming to Desk" : "Ready";
    shown.connected = shown.streaming = connected;
    shown.hasDialAddresses = true;
    shown.transport = "Network";
    shown.localInterface = "eth0 · 192.168.1.20";
    shown.receiverName = connected ? "Desk" : "";
    shown.senderFPS = connected ? 60 : 0;
    shown.brightness = 0.5;
    shown.supportsNightShift = connected;
    return shown;
}

KGConsoleSessionSettings settings(const std::string& title) {
    KGConsoleSessionSettings shown;
    shown.title = title;
    shown.transports = {{"Network", "networkLink"}};
    shown.transport = "networkLink";
    shown.interfaces = {{"eth0 · 192.168.1.20 · Network", "192.168.1.20"}};
    shown.localInterfaceIP = "192.168.1.20";
    shown.receiverIP = "10.0.0.";
    return shown;
}

KGConsoleModel::Preview twoSessions() {
    KGConsoleModel::Preview preview;
    preview.overview.summaryStatus = "1 live";
    preview.overview.anyConnected = preview.overview.anyStreaming = true;
    preview.overview.hasLocalInterfaces = true;
    preview.overview.interfaces = "eth0 · 192.168.1.20";
    preview.sessions = {session("s1", "Session 1", true), session("s2", "Session 2", false)};
    preview.settings = {{"s1", settings("Session 1")}, {"s2", settings("Session 2")}};
    preview.access.rows = {
        KGConsoleAccess::Row{"sender.permissions.display.title", "sender.permissions.display.readable"},
        {"sender.permissions.input.title", "sender.permissions.input.accepted"},
        {"sender.permissions.sound.title", "sender.permissions.sound.unreachable",
         "sender.permissions.sound.unreachable_fix"}};
    preview.checks = {{"cable",
                       KGConsoleCheck::State::attention,
                       "sender.diagnostics.cable",
                       "sender.diagnostics.cable_pending",
                       {}}};
    return preview;
}

void click(QWidget* widget) {
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton);
    turn();
}

QStringList calls(const KGConsoleModel& model) {
    QStringList out;
    for (const auto& call : model.calls())
        out << QString::fromStdString(call);
    return out;
}

} // namespace

TEST(ConsolePreviewRoad, EveryClickBecomesOneCallOfTheModel) {
    KGConsoleModel model(twoSessions());
    int settingsOpened = 0;
    KGDisplaySenderContentView view(model, [&] { ++settingsOpened; });
    view.resize(860, 860);
    view.show();
    turn();
    ASSERT_EQ(view.cards().size(), 2u);
    KGDisplaySenderSessionCard& live = *view.cards()[0];
    KGDisplaySenderSessionCard& idle = *view.cards()[1];
    EXPECT_EQ(textOf(live, "sessionTitle"), "Session 1");
    EXPECT_EQ(textOf(live, "connectButton"), "Stop");
    EXPECT_EQ(textOf(live, "telemetryTileValue"), "60");
    EXPECT_EQ(textOf(idle, "receiverTileValue"), "Not detected");
    EXPECT_FALSE(child(live, "removeButton")->isEnabled()) << "a live session stays";
    EXPECT_EQ(textOf(view, "deckInterfaces"), "eth0 · 192.168.1.20");
    EXPECT_EQ(calls(model), QStringList{"consoleAppeared"}) << "the window's showing";

    // The window and the cards.
    click(child(view, "addSessionButton"));
    click(child(view, "refreshInterfacesButton"));
    click(child(view, "stopAllButton"));
    click(child(live, "connectButton"));
    click(child(idle, "removeButton"));
    click(child(view, "settingsLinkButton"));
    EXPECT_EQ(settingsOpened, 1);

    // The idle session's sheet: an address typed, a codec chosen, the setup check pressed.
    click(child(idle, "settingsButton"));
    auto* sheet = qobject_cast<QDialog*>(idle.settingsSheet());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(child<QLineEdit>(*sheet, "receiverAddress")->text(), "10.0.0.");
    QTest::keyClicks(child<QLineEdit>(*sheet, "receiverAddress"), "7");
    QTest::keyClick(child<QComboBox>(*sheet, "codec"), Qt::Key_End);
    EXPECT_EQ(child<QComboBox>(*sheet, "codec")->currentIndex(), 0) << "the picker shows the model's value";
    EXPECT_TRUE(sheet->findChildren<QWidget*>("check").isEmpty());
    click(child(*sheet, "checkConfiguration"));
    EXPECT_EQ(sheet->findChildren<QWidget*>("check").size(), 1) << "the model's check list";
    click(child(*sheet, "done"));
    EXPECT_EQ(idle.settingsSheet(), nullptr);

    // The permission assistant: asked for, shown once the model says so, checked again, done.
    click(child(view, "permissionsButton"));
    EXPECT_EQ(view.assistant(), nullptr) << "a preview only records the wish";
    auto preview = twoSessions();
    preview.overview.showingPermissionAssistant = true;
    model.showPreview(preview);
    turn();
    ASSERT_TRUE(view.assistant());
    EXPECT_TRUE(child(*child(*view.assistant(), "soundRow"), "rowFix")->isVisibleTo(view.assistant()));
    click(child(*view.assistant(), "checkAgainButton"));
    click(child(*view.assistant(), "doneButton"));

    EXPECT_EQ(calls(model), (QStringList{
                                "consoleAppeared",
                                "addSession",
                                "refreshInterfaces",
                                "stopAll",
                                "connectOrStop s1",
                                "removeSession s2",
                                "setReceiverAddress s2 10.0.0.7",
                                "setCodec s2 hevc",
                                "runConfigurationChecks s2",
                                "setShowingPermissionAssistant on",
                                "recheckAccess",
                                "recheckAccess",
                                "setShowingPermissionAssistant off",
                            }));
}

TEST(ConsolePreviewRoad, TheStatusMenuCallsTheModelOnceItHasClosed) {
    KGConsoleModel model(twoSessions());
    QMenu menu;
    KGDisplaySenderStatusItemController controller(model, menu);
    Q_EMIT menu.aboutToShow();
    QStringList titles;
    for (QAction* action : menu.actions())
        titles << action->objectName();
    EXPECT_TRUE(titles.contains("brightness")) << "the connected session's level";
    ASSERT_EQ(controller.sliderTargets().size(), 1u);
    ASSERT_EQ(controller.toggleRows().size(), 1u);

    auto* slider = static_cast<QWidgetAction*>(menu.findChild<QWidgetAction*>("brightness"))
                       ->defaultWidget()
                       ->findChild<QSlider*>();
    ASSERT_TRUE(slider);
    slider->setValue(KGMenuSliderTarget::kSteps);
    controller.toggleRows()[0]->buttons()[0]->click();
    EXPECT_EQ(calls(model), (QStringList{"setBrightness s1 1.000000", "setNightShift s1 on"}));

    // A command waits for the menu's close.
    for (QAction* action : menu.actions())
        if (action->objectName() == "stopAll") action->trigger();
    EXPECT_EQ(model.calls().size(), 2u);
    controller.menuDidClose();
    turn();
    EXPECT_EQ(model.calls().back(), "stopAll");
}

// Stop All is offered in the window and in the status menu alike while it has something to stop: a
// session connected, or what the app's model says goes on once GNOME's compositor answers.
TEST(ConsolePreviewRoad, StopAllIsOfferedWhereSomethingGoesOn) {
    const struct {
        const char* name;
        bool connected;
        bool goesOn;
        bool offered;
    } cases[] = {
        {"nothing", false, false, false},
        {"a session connected", true, false, true},
        {"a start waits for GNOME's compositor", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KGConsoleModel::Preview preview;
        preview.overview.anyConnected = c.connected;
        preview.overview.goesOnOnceReadable = c.goesOn;
        KGConsoleModel model(preview);
        KGDisplaySenderContentView view(model, [] {});
        view.show();
        turn();
        EXPECT_EQ(child(view, "stopAllButton")->isEnabled(), c.offered);

        QMenu menu;
        KGDisplaySenderStatusItemController controller(model, menu);
        Q_EMIT menu.aboutToShow();
        QAction* stopAll = nullptr;
        for (QAction* action : menu.actions())
            if (action->objectName() == "stopAll") stopAll = action;
        ASSERT_NE(stopAll, nullptr);
        EXPECT_EQ(stopAll->isEnabled(), c.offered);
    }
}
