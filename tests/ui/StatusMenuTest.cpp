#include "MenuTestKit.h"
#include "UiTestKit.h"

#include "platform/sim/MemoryUnifiedLog.h"
#include "ui/menu/QELStatusMenuShape.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

namespace lumivane {
namespace {

using testkit::item;
using testkit::layout;
using testkit::MenuRig;
using P = QELSenderModel::Preview;
using Sec = QELSecurityState;
using V = std::vector<std::string>;

QELReceiver a = testkit::receiver("A");
QELReceiver b = testkit::receiver("B");

P at(QELPhase phase) {
    P p;
    p.phase = std::move(phase);
    return p;
}

// Every phase on a real menu: which items, in which order, and that only the notes are disabled.
TEST(StatusMenu, ItemsByPhase) {
    const V tail = {"|", "picture", "sound"};
    const V end = {"|", "settings", "|", "quit"};
    auto with = [&](V head, V group) {
        V out = head;
        out.insert(out.end(), tail.begin(), tail.end());
        if (!group.empty()) out.push_back("|");
        out.insert(out.end(), group.begin(), group.end());
        out.insert(out.end(), end.begin(), end.end());
        return out;
    };
    struct Case {
        const char* name;
        QELPhase phase;
        V expected;
    };
    using R = QELReason;
    const std::vector<Case> cases{
        {"searching", QELPhase::searching(), with({"statusLine", "openApp"}, {})},
        {"needsPermission", QELPhase::needsPermission(), with({"statusLine", "openApp"}, {})},
        {"choose", QELPhase::choose({a, b}), with({"statusLine", "openApp"}, {"connect", "connect"})},
        {"ready", QELPhase::ready(a), with({"statusLine"}, {"connect"})},
        {"connecting", QELPhase::connecting(a, QELStage::preparing), with({"statusLine"}, {"cancel"})},
        {"connected", QELPhase::connected(a),
         with({"statusLine", "liveLine", "|", "brightnessRow", "volumeRow"},
              {"disconnect", "arrangeDisplays"})},
        {"interrupted, retrying", QELPhase::interrupted(a, R::receiverQuit, true),
         with({"statusLine", "openApp"}, {"cancel"})},
        {"interrupted with a receiver", QELPhase::interrupted(a, R::receiverQuit, false),
         with({"statusLine", "openApp"}, {"connect"})},
        {"interrupted without a receiver", QELPhase::interrupted(std::nullopt, R::couldNotConnect, false),
         with({"statusLine", "openApp"}, {})},
        {"own desktop", QELPhase::receiverUsesOwnDesktop(a), with({"statusLine", "openApp"}, {})},
        {"security, code", QELPhase::security(a, Sec::needsCode(60, false)),
         with({"statusLine", "openApp"}, {"cancel"})},
        {"security, locked", QELPhase::security(a, Sec::locked(30)),
         with({"statusLine", "openApp"}, {"cancel"})},
        {"security, negotiating", QELPhase::security(a, Sec::negotiating()),
         with({"statusLine"}, {"cancel"})},
    };
    for (const auto& c : cases) {
        MenuRig rig(at(c.phase));
        rig.make();
        QMenu& menu = rig.open();
        EXPECT_EQ(layout(menu), c.expected) << c.name;
        for (QAction* action : menu.actions()) {
            const bool note = action->objectName() == "statusLine" || action->objectName() == "liveLine";
            if (action->isSeparator()) continue;
            EXPECT_EQ(action->isEnabled(), !note) << c.name << " " << action->objectName().toStdString();
        }
        EXPECT_EQ(item(menu, "statusLine")->text().toStdString(), QELStrings(false).status(c.phase))
            << c.name;
    }
}

TEST(StatusMenu, ChooseOffersEachReceiverInOrderAndConnectsTheOneBuilt) {
    MenuRig rig(at(QELPhase::choose({a, b})));
    rig.make();
    QMenu& menu = rig.open();
    std::vector<QString> titles;
    for (QAction* action : menu.actions())
        if (action->objectName() == "connect") titles.push_back(action->text());
    EXPECT_EQ(titles, (std::vector<QString>{"Use A as Display", "Use B as Display"}));
    rig.close();
    for (QAction* action : menu.actions())
        if (action->objectName() == "connect") action->trigger();
    rig.runScheduled();
    EXPECT_EQ(rig.calls, (V{"connect:receiver:A", "connect:receiver:B"}));
}

// Connected with everything that can join: Screen Sharing, an unencrypted link, an update, and the
// sound only on this computer (no volume row).
TEST(StatusMenu, ConnectedWithEverythingOnOffer) {
    P p = at(QELPhase::connected(a));
    p.security = Sec::unencrypted();
    p.viewedWithScreenSharing = true;
    MenuRig rig(p);
    rig.model.setSound(QELSound::onlyThisMac);
    rig.update = "2.0";
    rig.make();
    QMenu& menu = rig.open();
    EXPECT_EQ(layout(menu), (V{"statusLine", "liveLine", "screenSharing", "update", "notEncrypted",
                               "turnOffUnencrypted", "|", "brightnessRow", "|", "picture", "sound", "|",
                               "disconnect", "arrangeDisplays", "|", "settings", "|", "quit"}));
    EXPECT_FALSE(item(menu, "screenSharing")->isEnabled());
    EXPECT_FALSE(item(menu, "screenSharing")->toolTip().isEmpty());
    EXPECT_FALSE(item(menu, "notEncrypted")->isEnabled());
    EXPECT_EQ(item(menu, "update")->text(), "Version 2.0 is available…");
    rig.close();
    for (const char* name :
         {"update", "turnOffUnencrypted", "disconnect", "arrangeDisplays", "settings", "quit"})
        item(menu, name)->trigger();
    rig.runScheduled();
    EXPECT_EQ(rig.calls, (V{"openDownloadPage", "turnOffUnencrypted", "disconnect", "openDisplaySettings",
                            "showSettings", "quit"}));
}

TEST(StatusMenu, ShortcutsShownOnDisconnectSettingsAndQuitOnly) {
    MenuRig rig(at(QELPhase::connected(a)));
    rig.make();
    QMenu& menu = rig.open();
    EXPECT_EQ(item(menu, "disconnect")->shortcut(), QKeySequence("Ctrl+D"));
    EXPECT_EQ(item(menu, "settings")->shortcut(), QKeySequence("Ctrl+,"));
    EXPECT_EQ(item(menu, "quit")->shortcut(), QKeySequence("Ctrl+Q"));
    for (const char* name : {"disconnect", "settings", "quit"})
        EXPECT_TRUE(item(menu, name)->isShortcutVisibleInContextMenu()) << name;
    rig.close();
    rig.model.showPreview(at(QELPhase::connecting(a, QELStage::reaching)));
    rig.open();
    EXPECT_TRUE(item(menu, "cancel")->shortcut().isEmpty());
}

// A receiver's name is text: "&" makes no mnemonic, "<b>" no markup in the tooltip.
TEST(StatusMenu, ReceiverNamesAreText) {
    QELReceiver odd = testkit::receiver("Tom & <b>Jerry</b>");
    MenuRig rig(at(QELPhase::ready(odd)));
    rig.make();
    QMenu& menu = rig.open();
    EXPECT_EQ(item(menu, "connect")->text(), "Use Tom && <b>Jerry</b> as Display");
    const QString tip = rig.menu->trayIcon()->toolTip();
    EXPECT_FALSE(tip.contains("<b>"));
    EXPECT_TRUE(tip.contains("&lt;b&gt;Jerry"));
}

TEST(StatusMenu, ShapeKeepsStagesAndCountdownsTogether) {
    auto shapeAt = [](QELPhase phase) {
        QELSenderModel model(at(std::move(phase)));
        return QELStatusMenuShape::of(model, std::nullopt);
    };
    EXPECT_EQ(shapeAt(QELPhase::connecting(a, QELStage::reaching)),
              shapeAt(QELPhase::connecting(a, QELStage::waitingForPicture)));
    EXPECT_EQ(shapeAt(QELPhase::security(a, Sec::needsCode(60, false))),
              shapeAt(QELPhase::security(a, Sec::needsCode(12, false))));
    EXPECT_NE(shapeAt(QELPhase::ready(a)), shapeAt(QELPhase::connecting(a, QELStage::reaching)));
    EXPECT_NE(shapeAt(QELPhase::ready(a)), shapeAt(QELPhase::ready(b)));
    EXPECT_NE(shapeAt(QELPhase::choose({a, b})), shapeAt(QELPhase::choose({b, a})));
}

// While open, a new stage retitles the status line and keeps every item; a change of shape
// rebuilds after one turn; opening always rebuilds.
TEST(StatusMenu, OpenMenuRebuildsOnlyWhenItsShapeChanges) {
    MenuRig rig(at(QELPhase::connecting(a, QELStage::reaching)));
    rig.make();
    QMenu& menu = rig.open();
    QAction* cancel = item(menu, "cancel");
    rig.model.showPreview(at(QELPhase::connecting(a, QELStage::waitingForPicture)));
    testkit::turn();
    EXPECT_EQ(item(menu, "cancel"), cancel);
    EXPECT_EQ(item(menu, "statusLine")->text().toStdString(),
              QELStrings(false).status(QELPhase::connecting(a, QELStage::waitingForPicture)));

    rig.model.showPreview(at(QELPhase::ready(a)));
    EXPECT_EQ(item(menu, "cancel"), cancel); // not before the next turn
    testkit::turn();
    EXPECT_EQ(item(menu, "cancel"), nullptr);
    ASSERT_NE(item(menu, "connect"), nullptr);

    // Closed: nothing is rebuilt, but the status line follows; opening rebuilds anyway.
    rig.close();
    QAction* connect = item(menu, "connect");
    rig.model.showPreview(at(QELPhase::connecting(a, QELStage::reaching)));
    testkit::turn();
    EXPECT_EQ(item(menu, "connect"), connect);
    rig.open();
    EXPECT_EQ(item(menu, "connect"), nullptr);
    QAction* before = item(menu, "cancel");
    rig.close();
    rig.open();
    EXPECT_NE(item(menu, "cancel"), before);
}

TEST(StatusMenu, ScreenSharingJoinsAnOpenConnectedMenu) {
    MenuRig rig(at(QELPhase::connected(a)));
    rig.make();
    QMenu& menu = rig.open();
    EXPECT_EQ(item(menu, "screenSharing"), nullptr);
    rig.model.setViewedWithScreenSharing(true);
    testkit::turn();
    EXPECT_NE(item(menu, "screenSharing"), nullptr);
}

// The reconnect notice shows in the menu's status line, open or closed, never in the tooltip, and
// goes again without a rebuild.
TEST(StatusMenu, ReconnectNoticeRetitlesOnlyTheStatusLine) {
    MenuRig rig(at(QELPhase::connected(a)));
    rig.make();
    QMenu& menu = rig.open();
    QAction* disconnect = item(menu, "disconnect");
    const QString status = QString::fromStdString(QELStrings(false).status(QELPhase::connected(a)));
    rig.model.setReconnectNotice(true);
    EXPECT_EQ(item(menu, "statusLine")->text(), "Reconnecting to apply the change…");
    EXPECT_EQ(rig.menu->trayIcon()->toolTip(), "Lumivane — " + status);
    rig.close();
    rig.model.setReconnectNotice(false);
    testkit::turn();
    EXPECT_EQ(item(menu, "statusLine")->text(), status);
    EXPECT_EQ(item(menu, "disconnect"), disconnect);
}

// The share of a 22 px icon, drawn on a panel, that stands out from it by at least 3:1.
double shareStandingOut(const QIcon& icon, const QColor& panel) {
    QImage image(22, 22, QImage::Format_ARGB32);
    image.fill(panel);
    QPainter painter(&image);
    icon.paint(&painter, image.rect());
    painter.end();
    int standing = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            standing += testkit::contrastRatio(image.pixelColor(x, y), panel) >= 3.0;
    return standing / double(image.width() * image.height());
}

TEST(StatusMenu, IconAndTooltipFollowThePhase) {
    MenuRig rig(at(QELPhase::ready(a)));
    rig.make();
    QSystemTrayIcon& tray = *rig.menu->trayIcon();
    EXPECT_EQ(tray.toolTip().toStdString(), "Lumivane — " + QELStrings(false).status(QELPhase::ready(a)));
    const QImage idle = tray.icon().pixmap(22, 22).toImage();
    rig.model.showPreview(at(QELPhase::connected(a)));
    EXPECT_EQ(tray.toolTip().toStdString(), "Lumivane — " + QELStrings(false).status(QELPhase::connected(a)));
    EXPECT_NE(tray.icon().pixmap(22, 22).toImage(), idle) << "the screen in it fills while showing";
}

// Light ink on a dark panel, dark ink on a light one, and where the panel's shade is unknown the
// full-colour icon, which stands out from any panel; in both states.
TEST(StatusMenu, TheIconStandsOutFromThePanel) {
    const struct {
        std::optional<bool> darkPanel;
        std::vector<QColor> panels;
    } cases[] = {
        {true, {QColor(0x20, 0x21, 0x24), Qt::black, QColor(0x3c, 0x3c, 0x3c)}},
        {false, {Qt::white, QColor(0xf0, 0xf0, 0xf0), QColor(0xd6, 0xd6, 0xd6)}},
        {std::nullopt,
         {Qt::black, QColor(0x2b, 0x2b, 0x2b), QColor(0x80, 0x80, 0x80), QColor(0x5a, 0x6e, 0xa0),
          QColor(0xe0, 0xe0, 0xe0), Qt::white}},
    };
    for (const auto& c : cases)
        for (const bool connected : {false, true}) {
            MenuRig rig(at(connected ? QELPhase::connected(a) : QELPhase::ready(a)));
            rig.darkPanel = c.darkPanel;
            rig.make();
            for (const QColor& panel : c.panels)
                EXPECT_GE(shareStandingOut(rig.menu->trayIcon()->icon(), panel), 0.12)
                    << panel.name().toStdString() << " connected " << connected << " dark "
                    << (c.darkPanel ? int(*c.darkPanel) : -1);
        }
    // The shade is asked again when the desktop says it changed.
    MenuRig rig(at(QELPhase::ready(a)));
    rig.darkPanel = false;
    rig.make();
    rig.darkPanel = true;
    rig.menu->panelShadeChanged();
    EXPECT_GE(shareStandingOut(rig.menu->trayIcon()->icon(), Qt::black), 0.12);
}

// The main window comes up when a new pairing question arrives: not for the phase current at
// creation, not among the code states, not on leaving pairing.
TEST(StatusMenu, PairingQuestionsBringUpTheMainWindow) {
    struct Step {
        QELPhase phase;
        bool shows;
    };
    const auto code = QELPhase::security(a, Sec::needsCode(60, false));
    const std::vector<Step> steps{
        {QELPhase::security(a, Sec::needsCode(59, false)), false},
        {QELPhase::security(a, Sec::wrongCode()), false},
        {QELPhase::security(a, Sec::locked(30)), true},
        {QELPhase::security(a, Sec::refused(QELSecurityRefusal::version)), false},
        {QELPhase::connecting(a, QELStage::preparing), false},
        {QELPhase::security(a, Sec::negotiating()), true},
        {QELPhase::security(a, Sec::checkingCode()), true},
        {QELPhase::connected(a), false},
    };
    MenuRig rig(at(code)); // created in pairing: silent
    rig.make();
    EXPECT_TRUE(rig.calls.empty());
    for (size_t i = 0; i < steps.size(); ++i) {
        rig.calls.clear();
        rig.model.showPreview(at(steps[i].phase));
        EXPECT_EQ(rig.calls, steps[i].shows ? V{"showMain"} : V{}) << "step " << i;
    }
}

TEST(StatusMenu, LeftClickShowsTheSameMenu) {
    MenuRig rig(at(QELPhase::ready(a)));
    rig.make();
    Q_EMIT rig.menu->trayIcon()->activated(QSystemTrayIcon::Trigger);
    QMenu& menu = *rig.menu->menu();
    EXPECT_TRUE(menu.isVisible());
    EXPECT_NE(item(menu, "connect"), nullptr);
    EXPECT_TRUE(rig.menu->actionQueue().isOpen());
    menu.hide();
    EXPECT_FALSE(rig.menu->actionQueue().isOpen());
}

TEST(StatusMenu, PresenceIsLoggedOncePerChange) {
    auto log = std::make_shared<MemoryUnifiedLog>();
    UnifiedLog::setShared(log);
    auto lines = [&] {
        V out;
        for (const auto& entry : log->all())
            if (entry.message.find("menu bar item") != std::string::npos) out.push_back(entry.message);
        return out;
    };
    MenuRig rig(at(QELPhase::connected(a)));
    rig.trayOnScreen = false;
    rig.make();
    testkit::turn(); // the first look is on the next turn
    EXPECT_TRUE(rig.model.menuBarIconHidden());
    rig.menu->updatePresence();
    rig.trayOnScreen = true;
    rig.menu->updatePresence();
    rig.menu->updatePresence();
    EXPECT_FALSE(rig.model.menuBarIconHidden());
    EXPECT_EQ(lines(), (V{"[qel] menu bar item not on screen", "[qel] menu bar item on screen"}));
    UnifiedLog::setShared(nullptr);
}

TEST(StatusMenu, PreviewSpeaksItsOwnLanguageAndPutsUpNoIcon) {
    QELSenderModel model(at(QELPhase::ready(a)));
    for (auto [language, quit] : std::vector<std::pair<KGDisplaySenderLanguage, QString>>{
             {KGDisplaySenderLanguage::chinese, "退出 Lumivane"},
             {KGDisplaySenderLanguage::english, "Quit Lumivane"}}) {
        QELStatusMenu preview(model, language);
        EXPECT_EQ(preview.trayIcon(), nullptr);
        QMenu menu;
        preview.rebuild(menu);
        EXPECT_EQ(item(menu, "quit")->text(), quit);
        EXPECT_TRUE(item(menu, "connect")->isEnabled());
        EXPECT_FALSE(item(menu, "statusLine")->isEnabled());
    }
}

} // namespace
} // namespace lumivane
