// The console window and its session cards over a service with fake neighbours: cards follow the
// session list, buttons follow the rules, the interfaces, the footer and a language switch.
#include "ConsoleTestKit.h"

#include "console/KGDisplaySenderContentView.h"
#include "console/KGDisplaySenderPermissionAssistant.h"
#include "console/KGDisplaySenderSessionCard.h"
#include "model/QELTexts.h"
#include "support/KGLocalizationStore.h"

#include <QDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

using namespace lumivane;
using namespace lumivane::testkit;

namespace {

class ConsoleView : public ::testing::Test {
protected:
    void SetUp() override {
        w.f.neighbours->interfaces = {{"bridge0", "169.254.3.4", KGTransportKind::thunderboltBridge},
                                      {"eth0", "192.168.1.20", KGTransportKind::networkLink}};
        view = std::make_unique<KGDisplaySenderContentView>(w.model(), [this] { ++settingsOpened; });
        view->resize(860, 860);
        turn();
    }
    void TearDown() override {
        view.reset();
        turn();
    }

    KGDisplaySenderSessionCard& card(size_t index) {
        const auto cards = view->cards();
        EXPECT_LT(index, cards.size());
        return *cards.at(index);
    }
    QPushButton& button(QWidget& root, const char* name) { return *child<QPushButton>(root, name); }
    void click(QAbstractButton& button) {
        QTest::mouseClick(&button, Qt::LeftButton);
        turn();
    }

    ConsoleWorld w;
    std::unique_ptr<KGDisplaySenderContentView> view;
    int settingsOpened = 0;
};

} // namespace

TEST_F(ConsoleView, CardsFollowTheSessionListAndRemovalFollowsItsRules) {
    ASSERT_EQ(view->cards().size(), 1u);
    EXPECT_EQ(textOf(card(0), "sessionTitle"), "Session 1");
    EXPECT_FALSE(button(card(0), "removeButton").isEnabled()) << "the last session stays";

    click(button(*view, "addSessionButton"));
    click(button(*view, "addSessionButton"));
    ASSERT_EQ(view->cards().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(card(i).sessionID(), w.service().sessions()[i]->id()) << "in the service's order";
        EXPECT_EQ(textOf(card(i), "sessionTitle"), QString("Session %1").arg(i + 1));
        EXPECT_TRUE(button(card(i), "removeButton").isEnabled());
    }

    // Removing the middle one renumbers the rest and keeps their cards.
    const std::string lastID = card(2).sessionID();
    KGDisplaySenderSessionCard* lastCard = &card(2);
    click(button(card(1), "removeButton"));
    ASSERT_EQ(view->cards().size(), 2u);
    EXPECT_EQ(&card(1), lastCard);
    EXPECT_EQ(card(1).sessionID(), lastID);
    EXPECT_EQ(textOf(card(1), "sessionTitle"), "Session 2");

    click(button(card(0), "removeButton"));
    ASSERT_EQ(view->cards().size(), 1u);
    EXPECT_EQ(card(0).sessionID(), lastID);
    EXPECT_EQ(textOf(card(0), "sessionTitle"), "Session 1");
    EXPECT_FALSE(button(card(0), "removeButton").isEnabled());
}

TEST_F(ConsoleView, ConnectNeedsAnAddressToDialFromAndTo) {
    auto& session = *w.service().sessions()[0];
    const struct {
        const char* receiver;
        const char* local;
        bool enabled;
    } cases[] = {
        {"", "", false},           {"10.0.0.9", "", false},        {"", "10.0.0.5", false},
        {"  ", "10.0.0.5", false}, {"10.0.0.9", "10.0.0.5", true},
    };
    for (const auto& c : cases) {
        session.setReceiverIP(c.receiver);
        session.setLocalInterfaceIP(c.local);
        turn();
        EXPECT_EQ(button(card(0), "connectButton").isEnabled(), c.enabled) << c.receiver << "|" << c.local;
        EXPECT_EQ(textOf(card(0), "connectButton"), "Connect");
    }
    // Settings is always there to fix it.
    EXPECT_TRUE(button(card(0), "settingsButton").isEnabled());
}

TEST_F(ConsoleView, SettingsOpensTheSessionsSheetOverTheConsoleOnceAtATime) {
    w.service().addSession();
    turn();
    auto& second = card(1);
    EXPECT_FALSE(second.showingSessionSettings());
    click(button(second, "settingsButton"));
    QWidget* sheet = second.settingsSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(second.showingSessionSettings());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->parentWidget(), view->window());
    EXPECT_FALSE(card(0).showingSessionSettings());
    click(button(second, "settingsButton"));
    EXPECT_EQ(second.settingsSheet(), sheet) << "the same sheet, brought forward";
    EXPECT_EQ(view->window()->findChildren<QDialog*>("sessionSettingsSheet").size(), 1);

    click(*child<QPushButton>(*sheet, "done"));
    EXPECT_EQ(second.settingsSheet(), nullptr);
    EXPECT_FALSE(second.showingSessionSettings());
}

TEST_F(ConsoleView, AnIdleCardShowsItsTilesAndNoLevels) {
    auto& session = *w.service().sessions()[0];
    session.setReceiverIP("");
    session.setLocalInterfaceIP("10.9.9.9"); // no interface of this computer
    turn();
    auto& c = card(0);
    auto* chip = child<QELConsoleStatusChip>(c, "sessionChip");
    EXPECT_EQ(chip->text(), "Idle");
    EXPECT_FALSE(chip->healthy());
    EXPECT_EQ(textOf(c, "receiverTileValue"), "Not detected");
    EXPECT_EQ(textOf(c, "transportTileSubtitle"), "10.9.9.9") << "an unknown address stands as it is";
    EXPECT_EQ(textOf(c, "telemetryTileValue"), "0");
    EXPECT_EQ(textOf(c, "telemetryTileSubtitle"), "No active stream");
    EXPECT_FALSE(child(c, "levels")->isVisibleTo(&c));

    session.setLocalInterfaceIP("");
    turn();
    EXPECT_EQ(textOf(c, "transportTileSubtitle"), "");
    session.setLocalInterfaceIP("169.254.3.4");
    turn();
    EXPECT_TRUE(textOf(c, "transportTileSubtitle").contains("bridge0"));

    // A frame rate change alone redraws the tile and the details row.
    session.liveMetrics().setSenderFPS(57);
    turn();
    EXPECT_EQ(textOf(c, "telemetryTileValue"), "57");
    EXPECT_EQ(textOf(c, "detailFPSValue"), "57");
}

TEST_F(ConsoleView, ValuesFromReceiversAreShownAsPlainText) {
    auto& session = *w.service().sessions()[0];
    session.setReceiverIP("<b>Den</b> & <i>co</i>");
    turn();
    auto* value = child<QLabel>(card(0), "receiverTileValue");
    EXPECT_EQ(value->textFormat(), Qt::PlainText);
    EXPECT_EQ(value->text(), "<b>Den</b> & <i>co</i>");
    for (QLabel* label : view->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
}

TEST_F(ConsoleView, TilesTakeAsManyColumnsAsTheWidthHolds) {
    const struct {
        int width;
        int rows;
    } cases[] = {{540, 2}, {860, 1}, {1400, 1}};
    for (const auto& c : cases) {
        renderConsole(*view, c.width);
        auto& cardWidget = card(0);
        QSet<int> tops;
        for (const char* name : {"transportTile", "receiverTile", "pictureTile", "telemetryTile"}) {
            QWidget* tile = child(cardWidget, name);
            tops.insert(tile->y());
            EXPECT_GE(tile->width(), 180) << c.width << " " << name;
        }
        EXPECT_EQ(tops.size(), c.rows) << c.width;
        // Nothing scrolls sideways, even at the narrowest window.
        auto* scroll = child<QScrollArea>(*view, "consoleScroll");
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width()) << c.width;
    }
}

// A window shorter than its cards scrolls exactly as far as the last line: the tile grid, one row
// wide at 860, keeps no room for its one-column form below the footer.
TEST_F(ConsoleView, TheScrolledColumnEndsUnderTheFooter) {
    click(button(*view, "addSessionButton"));
    for (const int width : {860, 540}) {
        view->resize(width, 500);
        view->show();
        turn();
        auto* scroll = child<QScrollArea>(*view, "consoleScroll");
        QWidget* column = scroll->widget();
        QWidget* footer = child(*view, "versionLine");
        const int footerBottom = footer->mapTo(column, QPoint(0, footer->height())).y();
        EXPECT_GT(column->height(), scroll->viewport()->height()) << width << ": the cards scroll";
        // The column's padding (20) under the footer, and a pixel of rounding.
        EXPECT_LE(column->height() - footerBottom, 21) << width;
    }
}

TEST_F(ConsoleView, TheDeckAndHeaderShowTheInterfacesAndTheirButtonsWork) {
    const QString summary = textOf(*view, "deckInterfaces");
    EXPECT_TRUE(summary.contains("169.254.3.4")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("192.168.1.20"));
    EXPECT_EQ(textOf(*view, "headerInterfaces"), summary);
    EXPECT_EQ(child<QELConsoleStatusChip>(*view, "summaryChip")->text(), "Ready");
    EXPECT_FALSE(button(*view, "stopAllButton").isEnabled()) << "nothing is connected";

    const int starts = w.f.neighbours->discoveryStarts;
    w.f.neighbours->interfaces.push_back({"eth1", "10.1.1.1", KGTransportKind::networkLink});
    click(button(*view, "refreshInterfacesButton"));
    EXPECT_EQ(w.f.neighbours->discoveryStarts, starts + 1) << "the button restarts discovery";
    EXPECT_TRUE(textOf(*view, "deckInterfaces").contains("10.1.1.1"));

    w.f.neighbours->interfaces.clear();
    click(button(*view, "refreshInterfacesButton"));
    EXPECT_EQ(textOf(*view, "deckInterfaces"), "Not detected");
    EXPECT_EQ(textOf(*view, "headerInterfaces"), "Not detected");

    click(*child<QToolButton>(*view, "settingsLinkButton"));
    EXPECT_EQ(settingsOpened, 1);
}

TEST_F(ConsoleView, ShowingRedetectsInterfacesAndOpensTheAssistantOnlyForACauseToMend) {
    using R = DesktopAccessReport;
    const struct {
        const char* name;
        R report;
        bool sheet;
    } cases[] = {
        {"all allowed", {}, false},
        {"display refused", {R::Display::refused, R::Input::needsDisplay}, true},
        {"Wayland without X", {R::Display::waylandWithoutX, R::Input::needsDisplay}, true},
        {"no XTEST", {R::Display::readable, R::Input::xtestMissing}, true},
        {"no sound server", {R::Display::readable, R::Input::accepted, R::Sound::unreachable}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.access->report = c.report;
        view->hide();
        turn();
        w.f.neighbours->interfaces.push_back({"eth9", "10.9.0.1", KGTransportKind::networkLink});
        const int starts = w.f.neighbours->discoveryStarts;
        view->show();
        turn();
        EXPECT_EQ(w.f.neighbours->discoveryStarts, starts);
        EXPECT_TRUE(textOf(*view, "deckInterfaces").contains("10.9.0.1"));
        EXPECT_EQ(w.service().showingPermissionAssistant(), c.sheet);
        EXPECT_EQ(view->assistant() != nullptr, c.sheet);
        w.f.neighbours->interfaces.pop_back();
    }
}

TEST_F(ConsoleView, ThePermissionsButtonOpensTheAssistantWhateverThePermissions) {
    view->show();
    turn();
    EXPECT_EQ(view->assistant(), nullptr);
    click(*child<QToolButton>(*view, "permissionsButton"));
    ASSERT_NE(view->assistant(), nullptr);
    EXPECT_TRUE(view->assistant()->isVisible());
    EXPECT_TRUE(w.service().showingPermissionAssistant());

    // Done clears the flag and the sheet goes; Escape does the same and writes the flag back.
    click(*child<QPushButton>(*view->assistant(), "doneButton"));
    EXPECT_FALSE(w.service().showingPermissionAssistant());
    EXPECT_EQ(view->assistant(), nullptr);

    w.service().setShowingPermissionAssistant(true);
    turn();
    ASSERT_NE(view->assistant(), nullptr);
    QTest::keyClick(view->assistant(), Qt::Key_Escape);
    turn();
    EXPECT_FALSE(w.service().showingPermissionAssistant());
    EXPECT_EQ(view->assistant(), nullptr);
}

TEST_F(ConsoleView, TheAssistantComesOverTheConsoleWindowWhenItIsAskedForBeforeTheWindowShows) {
    // As the program's window registry makes the console: the view first, then moved into the
    // layout of its window. A button elsewhere may raise the flag before, between or after.
    enum class Asked { beforeTheView, beforeTheShowing, afterTheShowing };
    for (const Asked asked : {Asked::beforeTheView, Asked::beforeTheShowing, Asked::afterTheShowing}) {
        SCOPED_TRACE(static_cast<int>(asked));
        if (asked == Asked::beforeTheView) w.model().showPermissions();
        QWidget window;
        auto* content = new KGDisplaySenderContentView(w.model(), {});
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        window.resize(860, 860);
        if (asked == Asked::beforeTheShowing) w.model().showPermissions();
        window.show();
        if (asked == Asked::afterTheShowing) w.model().showPermissions();
        QCoreApplication::processEvents(); // one turn of the loop

        QWidget* sheet = content->assistant();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isVisible());
        ASSERT_NE(sheet->windowHandle(), nullptr);
        EXPECT_EQ(sheet->windowHandle()->transientParent(), window.windowHandle());
        EXPECT_TRUE(w.service().showingPermissionAssistant());

        click(*child<QPushButton>(*sheet, "doneButton"));
        EXPECT_FALSE(w.service().showingPermissionAssistant());
    }
}

TEST_F(ConsoleView, ALanguageSwitchRetitlesEveryTextAtOnce) {
    w.service().addSession();
    turn();
    const QStringList english = visibleTexts(*view);
    w.service().setLanguage(KGDisplaySenderLanguage::chinese);
    turn();
    const QStringList chinese = visibleTexts(*view);
    for (const QString& text : chinese)
        EXPECT_FALSE(text.contains("[[")) << text.toStdString();
    for (const QString& text :
         {QString("权限"), QString("设置"), QString("可用的本机接口"), QString("会话设置…"), QString("传输"),
          QString("接收端"), QString("画面"), QString("实时数据"), QString("当前没有码流"),
          QString("会话详情"), QString("添加会话"), QString("全部停止"), QString("空闲"), QString("移除会话"),
          QString("连接")})
        EXPECT_TRUE(chinese.contains(text)) << text.toStdString();
    // Nothing English stays behind but what is not a word of a language.
    for (const QString& text : english) {
        if (text.contains(QRegularExpression("[A-Za-z]{3,}")) && text != "Lumivane" &&
            !text.contains("169.254")) {
            EXPECT_FALSE(chinese.contains(text)) << text.toStdString();
        }
    }
}

TEST_F(ConsoleView, TheFooterReadsTheVersionWhateverTheLanguage) {
    for (auto language :
         {KGDisplaySenderLanguage::italian, KGDisplaySenderLanguage::english, KGDisplaySenderLanguage::german,
          KGDisplaySenderLanguage::french, KGDisplaySenderLanguage::chinese}) {
        w.service().setLanguage(language);
        turn();
        const QString label = QELTexts(language)("common.version_label");
        EXPECT_FALSE(label.startsWith("[["));
        EXPECT_EQ(textOf(*view, "versionLine"), label + " 1.0.1 (20261106121145)");
    }
}
