// GNOME's compositor judged once, on a private session bus where a process of the test's holds the
// screen cast's and the remote desktop's names: every reader of this computer's screen and input
// (the setup check, the Permissions window, the "Use only the receiver" checklist, the Keyboard &
// Mouse pane, the console, what a capture's start asks) and the program's --permission-status say
// the same. Silent when it never answers, fine once it answers; before its first answer nothing
// asks for attention, and the setup check and the Permissions window say it is not known yet.
#include "ConsoleTestKit.h"
#include "ModelTestKit.h"

#include "console/sheet/KGSheetOutput.h"
#include "model/QELBrightness.h"
#include "platform/SessionBackend.h"
#include "platform/sim/ScriptedServiceBrowser.h"
#include "platform/wayland/MutterDesktopAccess.h"
#include "platform/wayland/MutterPermissions.h"
#include "platform/wayland/MutterServiceAnswers.h"
#include "service/KGSystemNeighbours.h"
#include "testing/BuildPaths.h"
#include "testing/EventLoop.h"
#include "testing/GuiTestKit.h"
#include "testing/HeldDBusService.h"
#include "testing/PrivateBus.h"
#include "ui/kit/QELWidgetCapture.h"
#include "ui/main/QELPhasePage.h"
#include "ui/settings/QELBrightnessKeysSetting.h"
#include "ui/settings/QELInputSettings.h"
#include "ui/settings/QELOnlyIMacSection.h"

#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace lumivane {
namespace {

constexpr char kScreenCast[] = "org.gnome.Mutter.ScreenCast";
constexpr char kRemoteDesktop[] = "org.gnome.Mutter.RemoteDesktop";

enum class Says { fine, silent, notKnownYet };

std::ostream& operator<<(std::ostream& out, Says says) {
    return out << (says == Says::fine ? "fine" : says == Says::silent ? "silent" : "not known yet");
}

// The program's world on GNOME's Wayland with the compositor on the test's bus: the judgement the
// backends install, the service with the program's own neighbours, the app's model and the console's.
class CompositorWorld {
public:
    explicit CompositorWorld(const QString& address)
        : bus_(QDBusConnection::connectToBus(address, "judged-compositor-reader")),
          answers_(std::make_shared<MutterServiceAnswers>(bus_)) {
        previousPermissions_ = Permissions::setShared(std::make_shared<MutterPermissions>(answers_));
        previousAccess_ = DesktopAccess::setShared(std::make_shared<MutterDesktopAccess>(answers_, nullptr));
        setCurrentSessionBackend(SessionBackend::gnomeWayland);
        auto& f = m_.f;
        f.defaults->setString("qv.kgdisplaysender.language", "english");
        f.otherNeighbours = std::make_shared<KGSystemNeighbours>(std::make_unique<ScriptedServiceBrowser>());
        QELSenderModel::Environment environment;
        environment.clock = &f.clock;
        environment.powerEvents = m_.power;
        environment.ipv4Interfaces = [] { return std::vector<KGConnectionDiagnostics::LocalInterface>{}; };
        environment.cableBridgeIPv6Interfaces = [] { return std::vector<std::string>{}; };
        environment.hooks.watchForReplug = [] {};
        environment.pairingStore = f.pairing;
        m_.model = std::make_unique<QELSenderModel>(&f.service(), f.defaults, std::move(environment));
        // The receiver controls this computer: the keyboard-and-mouse rows need the remote desktop.
        // The model hands the role to the session once connected; the setup check reads the session's.
        m_.model->setInputRole(QELInputRole::iMacControlsMac);
        f.session(0).setInputControlRole(KGInputControlRole::receiverMaster);
        console_ = std::make_unique<KGConsoleModel>(f.service());
    }
    ~CompositorWorld() {
        console_.reset();
        m_.model.reset();
        Permissions::setShared(previousPermissions_);
        DesktopAccess::setShared(previousAccess_);
        setCurrentSessionBackend(SessionBackend::x11);
        QDBusConnection::disconnectFromBus("judged-compositor-reader");
    }

    QELSenderModel& model() { return *m_.model; }
    KGDisplaySenderService& service() { return m_.f.service(); }
    MutterServiceAnswers& answers() { return *answers_; }
    KGConsoleModel& console() { return *console_; }
    // Whether the judgement of both services is past "not known yet".
    bool settled() {
        using Service = MutterServiceAnswers::Service;
        using Reach = MutterServiceAnswers::Reach;
        return answers_->reach(Service::screenCast) != Reach::notKnownYet &&
               answers_->reach(Service::remoteDesktop) != Reach::notKnownYet;
    }

private:
    QDBusConnection bus_;
    std::shared_ptr<MutterServiceAnswers> answers_;
    std::shared_ptr<Permissions> previousPermissions_;
    std::shared_ptr<DesktopAccess> previousAccess_;
    testkit::ModelFixture m_;
    std::unique_ptr<KGConsoleModel> console_;
};

Says fromCheck(const std::vector<QELSenderModel::Check>& checks, const std::string& id) {
    for (const auto& check : checks)
        if (check.id == id)
            return !check.passed ? Says::notKnownYet : *check.passed ? Says::fine : Says::silent;
    ADD_FAILURE() << "no row " << id;
    return Says::fine;
}

Says fromRow(const KGConsoleAccess::Row& row, const std::string& fine) {
    const std::string state = row.stateKey;
    if (state == fine) return Says::fine;
    if (state == fine + "_silent") return Says::silent;
    if (state == fine + "_asked") return Says::notKnownYet;
    ADD_FAILURE() << "the row says " << state;
    return Says::fine;
}

Says fromGrant(bool granted) {
    return granted ? Says::fine : Says::silent;
}

struct Reader {
    const char* name;
    std::function<Says(CompositorWorld&)> says;
    // Before the compositor's first answer: the rows that can say so say "not known yet", the
    // others what a compositor that answers allows.
    Says beforeTheFirstAnswer;
};

const std::vector<Reader>& readers() {
    using Kind = Permissions::Kind;
    using OnlyRow = QELOnlyIMacRules::Row;
    const auto checklist = [](CompositorWorld& w, OnlyRow wanted) {
        for (const auto& row : w.model().onlyIMacRows())
            if (row.row == wanted) return fromGrant(row.state == QELOnlyIMacRules::State::done);
        ADD_FAILURE() << "no checklist row";
        return Says::fine;
    };
    static const std::vector<Reader> table = {
        {"Check Setup: this computer's screen",
         [](CompositorWorld& w) { return fromCheck(w.model().setupChecks(), "screen_recording"); },
         Says::notKnownYet},
        {"Check Setup: this computer's keyboard and mouse",
         [](CompositorWorld& w) { return fromCheck(w.model().setupChecks(), "sender_accessibility"); },
         Says::notKnownYet},
        {"Permissions window: screen",
         [](CompositorWorld& w) {
             return fromRow(w.console().access().rows[0], "sender.permissions.display.screen_cast");
         },
         Says::notKnownYet},
        {"Permissions window: keyboard and mouse",
         [](CompositorWorld& w) {
             return fromRow(w.console().access().rows[1], "sender.permissions.input.remote_desktop");
         },
         Says::notKnownYet},
        {"Permissions window asks for attention",
         [](CompositorWorld&) { return fromGrant(!DesktopAccess::shared()->check().needsAttention()); },
         Says::fine},
        {"Use only the receiver: screen",
         [checklist](CompositorWorld& w) { return checklist(w, OnlyRow::screenRecording); }, Says::fine},
        {"Use only the receiver: keyboard and mouse",
         [checklist](CompositorWorld& w) { return checklist(w, OnlyRow::keyboardMouse); }, Says::fine},
        {"Keyboard & Mouse pane's warning",
         [](CompositorWorld& w) {
             return fromGrant(QELInputSettings::missingPermissions(w.model(), w.model().strings()).empty());
         },
         Says::fine},
        {"the console's keyboard-and-mouse permission",
         [](CompositorWorld& w) { return fromGrant(w.console().accessibilityGranted()); }, Says::fine},
        {"a capture's start",
         [](CompositorWorld&) { return fromGrant(Permissions::shared()->granted(Kind::screenRecording)); },
         Says::fine},
    };
    return table;
}

void expectEveryReaderSays(CompositorWorld& world, const std::function<Says(const Reader&)>& expected) {
    for (const auto& reader : readers()) {
        SCOPED_TRACE(reader.name);
        EXPECT_EQ(reader.says(world), expected(reader));
    }
}

// Where a view says why this computer's screen or input is missing, it names the compositor's
// silence as the Permissions window does: on the bus, not answering; never "not running".
void expectEveryViewNamesTheSilence(CompositorWorld& world) {
    auto& model = world.model();
    const auto strings = model.strings();
    const auto key = [&](const char* name) { return strings.texts().utf8(name); };
    EXPECT_EQ(model.phase(), QELPhase::needsPermission(QELFailureCause::compositorSilent))
        << model.phase().logName();
    EXPECT_EQ(strings.status(model.phase()), key("phase.status.needs_permission.gnome_wayland_silent"));
    const auto missing = QELInputSettings::missingPermissions(model, strings);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing.front().title, key("settings.input.missing_here.gnome_wayland_accessibility_silent"));
    for (const auto& row : model.onlyIMacRows()) {
        if (row.row == QELOnlyIMacRules::Row::screenRecording) {
            EXPECT_EQ(row.text, key("only_receiver.screen_recording.todo.gnome_wayland_silent"));
        } else if (row.row == QELOnlyIMacRules::Row::keyboardMouse) {
            EXPECT_NE(row.text.find(key("settings.input.missing_here.gnome_wayland_accessibility_silent")),
                      std::string::npos)
                << row.text;
        }
    }
}

// The Keyboard & Mouse pane and the only-receiver checklist as a person sees them, in English and
// Chinese: nothing cut.
void drawTheViewsThatNameTheSilence(CompositorWorld& world) {
    for (const bool chinese : {false, true}) {
        const QELStrings strings = QELStrings(chinese).in(world.model().desktopPlaces());
        QELInputSettings pane(world.model(), strings);
        pane.resize(540, pane.sizeHint().height());
        pane.show();
        QELOnlyIMacSection checklist(world.model(), strings, true);
        checklist.resize(540, checklist.sizeHint().height());
        checklist.show();
        testkit::turn();
        for (QWidget* view : {static_cast<QWidget*>(&pane), static_cast<QWidget*>(&checklist)}) {
            EXPECT_TRUE(testkit::cutTexts(*view).isEmpty())
                << testkit::cutTexts(*view).join("|").toStdString();
            EXPECT_FALSE(
                testkit::visibleTexts(*view).join("|").contains(chinese ? "没有运行" : "not running"))
                << testkit::visibleTexts(*view).join("|").toStdString();
        }
        const QString language = chinese ? "zh" : "en";
        testkit::saveShot(testkit::render(pane, 2.0), language + "-settings-input-compositor-silent.png");
        testkit::saveShot(testkit::render(checklist, 2.0), language + "-only-receiver-compositor-silent.png");
    }
}

// A view that names what takes this computer's keyboard and mouse, drawn over the world in the
// service's language and saved: the texts it shows.
struct InputView {
    const char* name;
    std::vector<const char*> notRunning; // the keys it shows where nobody holds the remote desktop
    std::vector<const char*> silent;     // where it holds its name and does not answer
    std::function<QStringList(CompositorWorld&, const QString& shot)> shown;
};

QStringList drawn(QWidget& view, const QString& shot) {
    view.resize(540, 100);
    view.show();
    testkit::turn();
    // Wrapped texts know their height once the view is polished; drawn at that size, as a window
    // of fixed width shows it.
    view.resize(540, std::max(view.heightForWidth(540), view.minimumSizeHint().height()));
    testkit::turn();
    EXPECT_TRUE(testkit::cutTexts(view).isEmpty()) << testkit::cutTexts(view).join("|").toStdString();
    testkit::saveShot(QELWidgetCapture::render(view, 2.0), shot);
    return testkit::visibleTexts(view);
}

bool chinese(CompositorWorld& world) {
    return world.service().language() == KGDisplaySenderLanguage::chinese;
}

const std::vector<InputView>& inputViews() {
    static const std::vector<InputView> table = {
        {"the brightness keys' setting",
         {"brightness.needs_permission.gnome_wayland"},
         {"brightness.needs_permission.gnome_wayland_silent"},
         [](CompositorWorld& w, const QString& shot) {
             QELBrightness::Environment environment;
             environment.defaults = std::make_shared<MemoryUserDefaults>();
             environment.defaults->setBool(QELBrightness::kKeysChoiceKey, true);
             QELBrightness brightness(environment);
             QELBrightnessKeysSetting row(brightness, w.service().language(), w.model().desktopPlaces());
             return drawn(row, shot + "-brightness-keys.png");
         }},
        {"the connected page's note",
         {"main.connected.receiver_input_refused.gnome_wayland"},
         {"main.connected.receiver_input_refused.gnome_wayland_silent"},
         [](CompositorWorld& w, const QString& shot) {
             const QELMainContext context{w.model(), QELStrings(chinese(w)).in(w.model().desktopPlaces()),
                                          QELMainActions::forModel(w.model())};
             std::unique_ptr<QELPhasePage> page(qelConnectedPage(context));
             page->refresh();
             return drawn(*page, shot + "-main-connected.png");
         }},
        {"the session sheet's warning",
         {"sheet.warning.accessibility_here.body.gnome_wayland"},
         {"sheet.warning.accessibility_here.body.gnome_wayland_silent"},
         [](CompositorWorld& w, const QString& shot) {
             const std::string id = w.console().sessions().at(0).id;
             KGSheetOutput output(w.console(), id, nullptr);
             auto settings = w.console().sessionSettings(id).value();
             settings.keyboardSharing = true;
             settings.role = KGInputControlRole::receiverMaster;
             output.refresh(settings);
             return drawn(output, shot + "-sheet-output.png");
         }},
        {"a shortcut's refusal",
         {"settings.input.missing_here.gnome_wayland_accessibility",
          "app.permission.this_computer_hint.gnome_wayland_accessibility"},
         {"settings.input.missing_here.gnome_wayland_accessibility_silent",
          "app.permission.this_computer_hint.gnome_wayland_accessibility_silent"},
         [](CompositorWorld& w, const QString&) {
             const auto refusal = w.model().setInputRoleForShortcut(QELInputRole::iMacControlsMac);
             return refusal ? QStringList{QString::fromStdString(refusal->sentence)} : QStringList{};
         }},
    };
    return table;
}

// What the built program prints for --permission-status on GNOME's Wayland with this bus. The
// test's compositor answers on this thread: the loop runs while the program does.
std::string permissionStatus(const QString& address) {
    QProcess program;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
    environment.insert("WAYLAND_DISPLAY", "wayland-judged");
    environment.insert("XDG_SESSION_TYPE", "wayland");
    environment.remove("DISPLAY");
    program.setProcessEnvironment(environment);
    program.start(QString::fromStdString(testkit::builtProgram("lumivane-sender")), {"--permission-status"});
    if (!program.waitForStarted()) return "the program did not start";
    if (!testkit::spinUntil([&] { return program.state() == QProcess::NotRunning; },
                            std::chrono::seconds(60)))
        return "the program did not end";
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    return program.readAllStandardOutput().toStdString();
}

TEST(CompositorJudgement, ACompositorThatNeverAnswersIsSilentToEveryReader) {
    testkit::PrivateBus daemon;
    ASSERT_FALSE(daemon.address().isEmpty());
    testkit::HeldDBusService compositor(daemon.address(), "silent-compositor", "/org/gnome/Mutter",
                                        {kScreenCast, kRemoteDesktop}, QDBusConnection::SubPath);
    ASSERT_TRUE(compositor.registered()) << compositor.failure();
    CompositorWorld world(daemon.address());
    // Past the bound of its questions, nothing has come.
    ASSERT_TRUE(testkit::spinUntil([&] { return world.settled(); }));
    testkit::turn();
    expectEveryReaderSays(world, [](const Reader&) { return Says::silent; });
    expectEveryViewNamesTheSilence(world);
    drawTheViewsThatNameTheSilence(world);
    EXPECT_EQ(permissionStatus(daemon.address()),
              "KG_PERMISSION_STATUS:screen_recording=0:accessibility=0:input_monitoring=0\n");
}

// Beside the Permissions window, every other text of this computer's keyboard and mouse says that
// GNOME's remote desktop is on the bus and does not answer where it holds its name silently, and
// that it is not running where nobody holds it; the log's phase line names the screen cast as the
// status line does, in English.
TEST(CompositorJudgement, TheInputTextsTellASilentRemoteDesktopFromOneNotRunning) {
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held silently" : "not on the bus");
        testkit::PrivateBus daemon;
        ASSERT_FALSE(daemon.address().isEmpty());
        std::unique_ptr<testkit::HeldDBusService> compositor;
        if (held) {
            compositor = std::make_unique<testkit::HeldDBusService>(
                daemon.address(), "silent-compositor", "/org/gnome/Mutter",
                QStringList{kScreenCast, kRemoteDesktop}, QDBusConnection::SubPath);
            ASSERT_TRUE(compositor->registered()) << compositor->failure();
        }
        CompositorWorld world(daemon.address());
        ASSERT_TRUE(testkit::spinUntil([&] { return world.settled(); }));
        ASSERT_TRUE(testkit::spinUntil([&] {
            return world.model().lastTransition().find("phase=needsPermission") != std::string::npos;
        })) << world.model().lastTransition();
        for (const auto language : {KGDisplaySenderLanguage::english, KGDisplaySenderLanguage::chinese}) {
            world.service().setLanguage(language);
            testkit::turn();
            const QELTexts texts = world.model().strings().texts();
            const QString shot =
                QString("%1-compositor-%2").arg(chinese(world) ? "zh" : "en", held ? "silent" : "absent");
            for (const auto& view : inputViews()) {
                SCOPED_TRACE(view.name);
                const QString shown = view.shown(world, shot).join("|");
                for (const char* key : held ? view.silent : view.notRunning)
                    EXPECT_TRUE(shown.contains(texts(key))) << key << ": " << shown.toStdString();
                for (const char* key : held ? view.notRunning : view.silent)
                    EXPECT_FALSE(shown.contains(texts(key))) << key << ": " << shown.toStdString();
            }
            const std::string status = QELTexts::englishOrChinese(false).utf8(
                held ? "phase.status.needs_permission.gnome_wayland_silent"
                     : "phase.status.needs_permission.gnome_wayland");
            EXPECT_NE(world.model().lastTransition().find("menu=\"" + status + "\""), std::string::npos)
                << world.model().lastTransition();
        }
    }
}

TEST(CompositorJudgement, ACompositorThatAnswersIsFineToEveryReaderAndNotKnownYetBefore) {
    testkit::PrivateBus daemon;
    ASSERT_FALSE(daemon.address().isEmpty());
    auto connection = QDBusConnection::connectToBus(daemon.address(), "late-compositor");
    // Holds every question until the test lets it answer, then answers each at once.
    testkit::HeldDBusCalls compositor;
    ASSERT_TRUE(connection.registerVirtualObject("/org/gnome/Mutter", &compositor, QDBusConnection::SubPath));
    for (const char* name : {kScreenCast, kRemoteDesktop})
        ASSERT_TRUE(connection.registerService(name)) << name;
    {
        CompositorWorld world(daemon.address());
        ASSERT_TRUE(testkit::spinUntil([&] { return compositor.held() == 2; }));
        testkit::turn();
        expectEveryReaderSays(world, [](const Reader& reader) { return reader.beforeTheFirstAnswer; });

        compositor.answerFromNow(
            [](const QDBusMessage& call) { return call.createReply(QVariant::fromValue(QDBusVariant(4))); });
        ASSERT_TRUE(testkit::spinUntil([&] { return world.settled(); }));
        testkit::turn();
        expectEveryReaderSays(world, [](const Reader&) { return Says::fine; });
        EXPECT_EQ(permissionStatus(daemon.address()),
                  "KG_PERMISSION_STATUS:screen_recording=1:accessibility=1:input_monitoring=0\n");
    }
    connection.unregisterObject("/org/gnome/Mutter", QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus("late-compositor");
}

// GNOME busy at login: the compositor holds its names and answers only after the first questions
// went unanswered and every reader said so. Nobody reads or presses Check Again after that; the
// judgement asks again by itself, and every reader follows once the compositor answers.
TEST(CompositorJudgement, ACompositorThatAnswersAfterTheFirstBoundIsHeardWithoutBeingReadAgain) {
    testkit::PrivateBus daemon;
    ASSERT_FALSE(daemon.address().isEmpty());
    auto connection = QDBusConnection::connectToBus(daemon.address(), "busy-compositor");
    testkit::HeldDBusCalls compositor;
    ASSERT_TRUE(connection.registerVirtualObject("/org/gnome/Mutter", &compositor, QDBusConnection::SubPath));
    for (const char* name : {kScreenCast, kRemoteDesktop})
        ASSERT_TRUE(connection.registerService(name)) << name;
    {
        CompositorWorld world(daemon.address());
        int changes = 0;
        const auto subscription = world.answers().observeChanges([&] { ++changes; });
        ASSERT_TRUE(testkit::spinUntil([&] { return world.settled(); }));
        testkit::turn();
        expectEveryReaderSays(world, [](const Reader&) { return Says::silent; });
        // Past the bound of every question the readers' own reads put: none is left to carry the
        // answer.
        testkit::spinFor(std::chrono::milliseconds(4500));
        changes = 0;

        compositor.answerFromNow(
            [](const QDBusMessage& call) { return call.createReply(QVariant::fromValue(QDBusVariant(4))); });
        ASSERT_TRUE(testkit::spinUntil([&] { return changes > 0 && compositor.held() == 0; },
                                       std::chrono::seconds(20)))
            << "the compositor was asked " << compositor.calls().size() << " times";
        testkit::spinUntil([&] { return world.settled(); });
        testkit::turn();
        expectEveryReaderSays(world, [](const Reader&) { return Says::fine; });
    }
    connection.unregisterObject("/org/gnome/Mutter", QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus("busy-compositor");
}

} // namespace
} // namespace lumivane
