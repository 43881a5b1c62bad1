// The permission assistant: each row by what this computer allows (the X server, or GNOME's
// compositor on Wayland), with its cause and fix only where something is missing, the sound row
// while a session's sound is not recorded, Check Again, showing when a button asks for it, a
// relaunch that cannot start and one that can, its language, and the kind of window it is on each
// platform.
#include "ConsoleTestKit.h"

#include "console/KGDisplaySenderPermissionAssistant.h"
#include "console/KGPermissionAssistantWindowKind.h"
#include "platform/sim/MemoryUnifiedLog.h"
#include "support/KGLocalizationStore.h"
#include "testing/EventLoop.h"

#include <cstdlib>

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

using R = DesktopAccessReport;

class Assistant : public ::testing::Test {
protected:
    void SetUp() override { w.f.otherNeighbours = neighbours; }
    KGDisplaySenderPermissionAssistant& open() {
        sheet = std::make_unique<KGDisplaySenderPermissionAssistant>(w.model());
        sheet->open();
        turn();
        return *sheet;
    }
    QWidget& row(const char* name) { return *child(*sheet, name); }
    void click(QWidget& root, const char* name) {
        QTest::mouseClick(child<QPushButton>(root, name), Qt::LeftButton);
        turn();
    }
    static QString text(const char* key, const KGLocalizationStore::Values& values = {}) {
        return QString::fromStdString(
            KGLocalizationStore::shared().string(key, KGDisplaySenderLanguage::english, values));
    }

    ConsoleWorld w;
    std::shared_ptr<RelaunchNeighbours> neighbours = std::make_shared<RelaunchNeighbours>();
    std::unique_ptr<KGDisplaySenderPermissionAssistant> sheet;
};

} // namespace

TEST_F(Assistant, EachRowSaysItsCauseAndItsFixOnlyWhereSomethingIsMissing) {
    const struct {
        const char* name;
        R report;
        const char* row;
        const char* state;    // the state text of `row`
        const char* fix;      // its fix, or none
        bool pending = false; // not known yet: shown neither as allowed nor as missing
        // The introduction where it is not the desktop's usual one.
        const char* intro = nullptr;
        // The app's model says the program goes on once the compositor answers.
        bool goesOn = false;
    } cases[] = {
        {"all allowed",
         {R::Display::readable, R::Input::accepted, R::Sound::reachable, ":3"},
         "displayRow",
         "sender.permissions.display.readable",
         nullptr},
        {"no DISPLAY",
         {R::Display::noDisplay, R::Input::needsDisplay},
         "displayRow",
         "sender.permissions.display.no_display",
         "sender.permissions.display.no_display_fix"},
        {"Wayland",
         {R::Display::waylandWithoutX, R::Input::needsDisplay},
         "displayRow",
         "sender.permissions.display.wayland",
         "sender.permissions.display.wayland_fix"},
        {"cookie",
         {R::Display::refused, R::Input::needsDisplay, R::Sound::reachable, ":3"},
         "displayRow",
         "sender.permissions.display.refused",
         "sender.permissions.display.refused_fix"},
        {"unreadable",
         {R::Display::unreadable, R::Input::accepted, R::Sound::reachable, ":3"},
         "displayRow",
         "sender.permissions.display.unreadable",
         "sender.permissions.display.unreadable_fix"},
        {"waits for the display",
         {R::Display::refused, R::Input::needsDisplay},
         "inputRow",
         "sender.permissions.input.needs_display",
         nullptr},
        {"no XTEST",
         {R::Display::readable, R::Input::xtestMissing},
         "inputRow",
         "sender.permissions.input.xtest_missing",
         "sender.permissions.input.xtest_missing_fix"},
        {"no sound server",
         {R::Display::readable, R::Input::accepted, R::Sound::unreachable},
         "soundRow",
         "sender.permissions.sound.unreachable",
         "sender.permissions.sound.unreachable_fix"},
        {"PipeWire without its PulseAudio service",
         {R::Display::readable, R::Input::accepted, R::Sound::pipeWireWithoutPulse},
         "soundRow",
         "sender.permissions.sound.pipewire_without_pulse",
         "sender.permissions.sound.pipewire_without_pulse_fix"},
        {"GNOME's screen cast",
         {R::Display::screenCast, R::Input::remoteDesktop, R::Sound::reachable, "wayland-0"},
         "displayRow",
         "sender.permissions.display.screen_cast",
         nullptr},
        {"GNOME without its screen cast",
         {R::Display::noScreenCast, R::Input::remoteDesktop, R::Sound::reachable, "wayland-0"},
         "displayRow",
         "sender.permissions.display.no_screen_cast",
         "sender.permissions.display.no_screen_cast_fix"},
        {"GNOME's remote desktop",
         {R::Display::screenCast, R::Input::remoteDesktop, R::Sound::reachable, "wayland-0"},
         "inputRow",
         "sender.permissions.input.remote_desktop",
         nullptr},
        {"GNOME without its remote desktop",
         {R::Display::screenCast, R::Input::noRemoteDesktop, R::Sound::reachable, "wayland-0"},
         "inputRow",
         "sender.permissions.input.no_remote_desktop",
         "sender.permissions.input.no_remote_desktop_fix"},
        {"GNOME's screen cast before its first answer",
         {R::Display::screenCastAsked, R::Input::remoteDesktopAsked, R::Sound::reachable, "wayland-0"},
         "displayRow",
         "sender.permissions.display.screen_cast_asked",
         nullptr,
         true},
        {"GNOME's remote desktop before its first answer",
         {R::Display::screenCastAsked, R::Input::remoteDesktopAsked, R::Sound::reachable, "wayland-0"},
         "inputRow",
         "sender.permissions.input.remote_desktop_asked",
         nullptr,
         true},
        // A compositor that does not answer is asked again by itself: nothing to reopen. Its rows
        // say what the main page says: that the program goes on once it answers only while
        // something does (a start waits, a session still shows), else that a person starts again.
        {"GNOME's screen cast silent, a start waits",
         {R::Display::screenCastSilent, R::Input::remoteDesktop, R::Sound::reachable, "wayland-0"},
         "displayRow",
         "sender.permissions.display.screen_cast_silent",
         "sender.permissions.display.screen_cast_silent_fix",
         false,
         "sender.permissions.intro.gnome_wayland_silent",
         true},
        {"GNOME's screen cast silent, nothing waits",
         {R::Display::screenCastSilent, R::Input::remoteDesktopSilent, R::Sound::reachable, "wayland-0"},
         "displayRow",
         "sender.permissions.display.screen_cast_silent",
         "sender.permissions.display.screen_cast_silent_nothing_waits_fix",
         false,
         "sender.permissions.intro.gnome_wayland_silent"},
        {"GNOME's compositor silent, a start waits",
         {R::Display::screenCastSilent, R::Input::remoteDesktopSilent, R::Sound::reachable, "wayland-0"},
         "inputRow",
         "sender.permissions.input.remote_desktop_silent",
         "sender.permissions.input.remote_desktop_silent_fix",
         false,
         "sender.permissions.intro.gnome_wayland_silent",
         true},
        {"GNOME's compositor silent, nothing waits",
         {R::Display::screenCastSilent, R::Input::remoteDesktopSilent, R::Sound::reachable, "wayland-0"},
         "inputRow",
         "sender.permissions.input.remote_desktop_silent",
         "sender.permissions.input.remote_desktop_silent_nothing_waits_fix",
         false,
         "sender.permissions.intro.gnome_wayland_silent"},
        // The screen answers: the main page asks for nothing, and the remote desktop is asked again.
        {"GNOME's remote desktop silent alone",
         {R::Display::screenCast, R::Input::remoteDesktopSilent, R::Sound::reachable, "wayland-0"},
         "inputRow",
         "sender.permissions.input.remote_desktop_silent",
         "sender.permissions.input.remote_desktop_silent_fix",
         false,
         "sender.permissions.intro.gnome_wayland_silent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.access->report = c.report;
        w.service().setGoesOnOnceReadable(c.goesOn);
        open();
        QWidget& r = row(c.row);
        const KGLocalizationStore::Values values{
            {"display", c.report.displayName.empty() ? "—" : c.report.displayName},
            {"user", std::getenv("USER") ? std::getenv("USER") : "$USER"}};
        EXPECT_EQ(textOf(r, "rowState"), text(c.state, values));
        EXPECT_EQ(child(r, "rowFix")->isVisibleTo(&r), c.fix != nullptr);
        if (c.fix) {
            EXPECT_EQ(textOf(r, "rowFix"), text(c.fix, values));
        }
        EXPECT_EQ(child(r, "grantedSymbol")->isVisibleTo(&r), c.fix == nullptr && !c.pending);
        EXPECT_EQ(child(r, "missingSymbol")->isVisibleTo(&r), c.fix != nullptr);
        EXPECT_EQ(child(r, "pendingSymbol")->isVisibleTo(&r), c.pending);
        EXPECT_FALSE(textOf(r, "rowState").contains("[["));
        // The compositor's screen cast and remote desktop stand for the X display and XTEST.
        EXPECT_EQ(textOf(*sheet, "assistantIntro"),
                  text(c.intro                        ? c.intro
                       : c.report.throughCompositor() ? "sender.permissions.intro.gnome_wayland"
                                                      : "sender.permissions.intro"));
        if (c.intro) {
            for (const char* name : {"assistantIntro", "rowFix"})
                for (QLabel* label : sheet->findChildren<QLabel*>(name))
                    EXPECT_FALSE(label->isVisibleTo(sheet.get()) && label->text().contains("eopen"))
                        << label->text().toStdString();
        }
        if (c.report.throughCompositor()) {
            for (const char* name : {"assistantIntro", "rowState", "rowFix"})
                for (QLabel* label : sheet->findChildren<QLabel*>(name))
                    EXPECT_FALSE(label->text().contains("X display") || label->text().contains("XTEST"))
                        << label->text().toStdString();
        }
    }
    EXPECT_EQ(textOf(row("displayRow"), "rowTitle"), text("sender.permissions.display.title"));
}

TEST_F(Assistant, ChecksAgainWhenShownAndOnCheckAgainOnly) {
    w.access->report = {R::Display::readable, R::Input::accepted, R::Sound::unreachable};
    open();
    const int checks = w.access->checks;
    EXPECT_GE(checks, 1);
    EXPECT_TRUE(child(row("soundRow"), "rowFix")->isVisibleTo(sheet.get()));

    // Other changes of the service do not reach the servers again.
    w.service().setLanguage(KGDisplaySenderLanguage::english);
    w.service().addSession();
    turn();
    EXPECT_EQ(w.access->checks, checks);

    // The person started the sound server: Check Again shows it.
    w.access->report.sound = R::Sound::reachable;
    click(*sheet, "checkAgainButton");
    EXPECT_EQ(w.access->checks, checks + 1);
    EXPECT_FALSE(child(row("soundRow"), "rowFix")->isVisibleTo(sheet.get()));
    EXPECT_TRUE(child(row("soundRow"), "grantedSymbol")->isVisibleTo(sheet.get()));
}

// The sound server is asked off the main thread: its answer may come after the check, and shows
// when it comes.
TEST_F(Assistant, ALateAnswerOfTheSoundServerShowsWithoutCheckAgain) {
    open();
    EXPECT_FALSE(child(row("soundRow"), "rowFix")->isVisibleTo(sheet.get()));
    w.access->report.sound = R::Sound::unreachable;
    w.access->tell();
    turn();
    EXPECT_TRUE(child(row("soundRow"), "rowFix")->isVisibleTo(sheet.get()));
    EXPECT_EQ(textOf(row("soundRow"), "rowState"), text("sender.permissions.sound.unreachable"));
}

TEST_F(Assistant, TheSoundRowSaysWhileAStreamingSessionsSoundIsNotRecorded) {
    if (w.service().sessions().empty()) w.service().addSession();
    KGDisplaySenderSession& session = *w.service().sessions().front();
    session.setAudioEnabled(true);
    session.setAudioAddonAvailable(true);
    open();
    QWidget& sound = row("soundRow");
    EXPECT_EQ(textOf(sound, "rowState"), text("sender.permissions.sound.reachable"));

    // Streaming with sound on while the capture cannot record (or its server went away).
    session.setStreaming(true);
    turn();
    EXPECT_EQ(textOf(sound, "rowState"), text("sender.permissions.sound.not_captured"));
    EXPECT_EQ(textOf(sound, "rowFix"), text("sender.permissions.sound.not_captured_fix"));
    EXPECT_TRUE(child(sound, "missingSymbol")->isVisibleTo(sheet.get()));

    // A server that does not answer at all is the cause named first.
    w.access->report.sound = R::Sound::unreachable;
    click(*sheet, "checkAgainButton");
    EXPECT_EQ(textOf(sound, "rowState"), text("sender.permissions.sound.unreachable"));

    // The sound is back.
    w.access->report.sound = R::Sound::reachable;
    click(*sheet, "checkAgainButton");
    session.capture().qelCapturingAudio = true;
    Q_EMIT session.changed();
    turn();
    EXPECT_EQ(textOf(sound, "rowState"), text("sender.permissions.sound.reachable"));
    EXPECT_FALSE(child(sound, "rowFix")->isVisibleTo(sheet.get()));
    session.setStreaming(false);
}

// A button elsewhere (Open Permissions) asks for it before the console comes up: the console's
// coming up does not put it away, also when nothing is missing; once closed it comes by itself
// again only for a cause to mend.
TEST_F(Assistant, AskedForItShowsWithNothingMissingUntilItIsClosed) {
    w.access->report = {R::Display::readable, R::Input::accepted, R::Sound::reachable, ":0"};
    KGConsoleModel& model = w.model();
    model.consoleAppeared();
    EXPECT_FALSE(w.service().showingPermissionAssistant());
    model.showPermissions();
    model.consoleAppeared();
    EXPECT_TRUE(w.service().showingPermissionAssistant());
    model.setShowingPermissionAssistant(false); // Done
    model.consoleAppeared();
    EXPECT_FALSE(w.service().showingPermissionAssistant());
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

    // A program that can start again: this one quits for it, by the quit path.
    neighbours->program = "/bin/true";
    click(*sheet, "restartButton");
    EXPECT_TRUE(spinUntil([&] { return neighbours->terminations == 1; }));
    UnifiedLog::setShared(previous);
}

TEST_F(Assistant, TextsFollowTheLanguageWhileOpen) {
    w.access->report = {R::Display::refused, R::Input::needsDisplay, R::Sound::reachable, ":0"};
    open();
    EXPECT_EQ(textOf(*sheet, "assistantTitle"), "Lumivane Permissions");
    const struct {
        KGDisplaySenderLanguage language;
        const char* title;
        const char* done;
    } cases[] = {
        {KGDisplaySenderLanguage::german, "Lumivane-Berechtigungen", "Fertig"},
        {KGDisplaySenderLanguage::chinese, "Lumivane权限", "完成"},
        {KGDisplaySenderLanguage::italian, "Permessi di Lumivane", "Fine"},
    };
    for (const auto& c : cases) {
        w.service().setLanguage(c.language);
        turn();
        EXPECT_EQ(textOf(*sheet, "assistantTitle"), QString::fromUtf8(c.title));
        EXPECT_EQ(textOf(row("displayRow"), "rowTitle"),
                  QString::fromStdString(
                      KGLocalizationStore::shared().string("sender.permissions.display.title", c.language)));
        EXPECT_EQ(textOf(*sheet, "doneButton"), QString::fromUtf8(c.done));
        EXPECT_FALSE(textOf(*sheet, "assistantIntro").contains("macOS"));
    }
}

TEST(AssistantWindowKind, ASheetWhereTheWindowManagerFramesItADialogWithATitleBarOnWayland) {
    const struct {
        const char* platform;
        Qt::WindowFlags flags;
    } cases[] = {
        {"xcb", Qt::Sheet},      {"offscreen", Qt::Sheet},    {"", Qt::Sheet},
        {"wayland", Qt::Dialog}, {"wayland-egl", Qt::Dialog}, {"wayland-xcomposite-glx", Qt::Dialog},
    };
    for (const auto& c : cases)
        EXPECT_EQ(permissionAssistantWindowFlags(QString::fromLatin1(c.platform)), c.flags) << c.platform;
}
