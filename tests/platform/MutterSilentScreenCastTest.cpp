// GNOME's screen cast and remote desktop held on a private bus by a compositor that takes every
// request and answers only when the test says: a capture's start returns while its first request
// is still unanswered, the capture ends with the reason once the compositor leaves the bus, and a
// start stopped or dropped on its way neither waits nor acts on the answers that come late, but
// closes the sessions they made; a start the compositor never answers ends, naming it, by itself,
// and a session it makes once that was judged is stopped.
#include "TestDisplayDescriptor.h"
#include "WaylandFixture.h"

#include "platform/CaptureRefusal.h"
#include "platform/wayland/MutterCastDirectory.h"
#include "platform/wayland/MutterDisplaySystem.h"
#include "platform/wayland/MutterScreenCapture.h"
#include "platform/wayland/WaylandBackends.h"
#include "testing/EventLoop.h"
#include "testing/HeldDBusCalls.h"
#include "testing/PrivateBus.h"

#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QThread>

#include <algorithm>
#include <chrono>

namespace lumivane::waylandtest {
namespace {

constexpr char kScreenCastService[] = "org.gnome.Mutter.ScreenCast";
constexpr char kRemoteDesktopService[] = "org.gnome.Mutter.RemoteDesktop";
constexpr char kObjects[] = "/org/gnome/Mutter";

class MutterSilentScreenCastTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus_.address().isEmpty());
        compositor_ = QDBusConnection::connectToBus(bus_.address(), "held-compositor");
        caster_ = QDBusConnection::connectToBus(bus_.address(), "caster");
        ASSERT_TRUE(caster_.isConnected());
        ASSERT_TRUE(compositor_.registerVirtualObject(kObjects, &held_, QDBusConnection::SubPath));
        held_.moveToThread(&thread_);
        thread_.start();
    }
    void TearDown() override {
        compositor_.unregisterObject(kObjects, QDBusConnection::UnregisterTree);
        thread_.quit();
        thread_.wait();
        QDBusConnection::disconnectFromBus("caster");
        QDBusConnection::disconnectFromBus("held-compositor");
    }
    void enterTheBus() {
        for (const char* name : {kScreenCastService, kRemoteDesktopService})
            EXPECT_TRUE(compositor_.registerService(name)) << name;
    }
    void leaveTheBus() {
        for (const char* name : {kScreenCastService, kRemoteDesktopService})
            compositor_.unregisterService(name);
    }

    testkit::PrivateBus bus_;
    QDBusConnection compositor_{QString()}, caster_{QString()};
    // Every call to the compositor's objects, kept unanswered until answered (on a thread of its
    // own, as the compositor is a process of its own).
    testkit::HeldDBusCalls held_;
    QThread thread_;
};

const QString kCreateRemoteDesktop = QStringLiteral("CreateSession /org/gnome/Mutter/RemoteDesktop");
const QString kCreateScreenCast = QStringLiteral("CreateSession /org/gnome/Mutter/ScreenCast");

// A virtual display's capture and a mirror's: each starts while its first request is unanswered
// and ends, named, with the compositor.
TEST_F(MutterSilentScreenCastTest, ACaptureStartsWithoutAnAnswerAndEndsWhenTheCompositorLeaves) {
    const auto backends = MutterBackends::make(caster_);
    MutterScreenCapture capture(backends.displays, backends.casts);
    auto display = backends.displays->createVirtualDisplay(testkit::displayDescriptor(4096, 4096));
    ASSERT_TRUE(display);
    VirtualDisplaySettings settings;
    settings.modes.push_back(*VirtualDisplayMode::make(1024, 768, 60));
    ASSERT_TRUE(display->applySettings(settings));

    const struct {
        const char* name;
        std::string captureName;
    } cases[] = {{"virtual display", backends.displays->captureDisplayName(display->displayID())},
                 {"mirror", "mutter:monitor:DP-1"}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        enterTheBus();
        const int asked = held_.count(kCreateRemoteDesktop);
        ScreenCaptureConfiguration configuration;
        configuration.display = each.captureName;
        configuration.width = 1024;
        configuration.height = 768;
        FrameLog log;
        auto stream = capture.makeStream(configuration, log.output());
        std::string error;
        ASSERT_TRUE(stream->start(error)) << error;
        // The start returned with its request out and unanswered.
        ASSERT_TRUE(testkit::spinUntil([&] { return held_.count(kCreateRemoteDesktop) == asked + 1; }));
        EXPECT_EQ(log.error(), "");
        EXPECT_TRUE(backends.casts->empty());

        leaveTheBus();
        ASSERT_TRUE(testkit::spinUntil([&] { return !log.error().empty(); }));
        EXPECT_EQ(log.error(), "the compositor left the session bus");
        stream->stop();
        EXPECT_TRUE(backends.casts->empty());
    }
}

// A compositor that holds its names and answers nothing at all: the capture of a virtual display
// ends naming the compositor that does not answer (not the picture), well before the bus's own
// time-out of 25 s; the display is never told added, as no monitor of it came; and its place in an
// extended desktop is taken at once, the main display counting as the compositor's before its
// arrangement is read.
TEST_F(MutterSilentScreenCastTest, ACastTheCompositorNeverAnswersEndsNamingTheCompositor) {
    enterTheBus();
    const auto backends = MutterBackends::make(caster_);
    std::vector<std::pair<DisplayID, uint32_t>> told;
    backends.displays->addReconfigurationCallback(
        [&](DisplayID id, uint32_t flags) { told.emplace_back(id, flags); });
    MutterScreenCapture capture(backends.displays, backends.casts);
    auto display = backends.displays->createVirtualDisplay(testkit::displayDescriptor(4096, 4096));
    ASSERT_TRUE(display);
    VirtualDisplaySettings settings;
    settings.modes.push_back(*VirtualDisplayMode::make(1024, 768, 60));
    ASSERT_TRUE(display->applySettings(settings));
    const DisplayID id = display->displayID();

    auto configuration = backends.displays->beginConfiguration(nullptr);
    EXPECT_EQ(configuration->configureMirror(MutterDisplaySystem::kMainDisplay, kNullDirectDisplay),
              display_error::success);
    EXPECT_EQ(configuration->configureMirror(id, kNullDirectDisplay), display_error::success);
    EXPECT_EQ(configuration->configureOrigin(MutterDisplaySystem::kMainDisplay, 0, 0),
              display_error::success);
    EXPECT_EQ(configuration->configureOrigin(id, 1280, 0), display_error::success);
    EXPECT_EQ(configuration->complete(DisplayConfigureOption::forSession), display_error::success);

    ScreenCaptureConfiguration wanted;
    wanted.display = backends.displays->captureDisplayName(id);
    wanted.width = 1024;
    wanted.height = 768;
    FrameLog log;
    auto stream = capture.makeStream(wanted, log.output());
    std::string error;
    ASSERT_TRUE(stream->start(error)) << error;
    ASSERT_TRUE(testkit::spinUntil([&] { return !log.error().empty(); }, std::chrono::seconds(15)));
    EXPECT_EQ(captureLossOf(log.error()), CaptureLoss::compositorSilent) << log.error();
    EXPECT_EQ(held_.count(kCreateRemoteDesktop), 1);
    EXPECT_FALSE(std::any_of(told.begin(), told.end(), [&](const auto& change) {
        return change.first == id && (change.second & kDisplayAddFlag);
    }));
    stream->stop();
}

const QString kLatePath = QStringLiteral("/org/gnome/Mutter/RemoteDesktop/Session/late");

// A start stopped, or whose object goes, while the compositor has not answered yet: the stop sends
// its Stop without waiting for it, and the answers that come later go no further than closing the
// session they made.
TEST_F(MutterSilentScreenCastTest, AStartStoppedOnItsWayWaitsForNothingAndClosesWhatComesLate) {
    enum class End { stopped, destroyed };
    const struct {
        const char* name;
        End end;
        bool sessionMadeFirst; // the remote desktop session was answered before the end
    } cases[] = {{"stopped before its session", End::stopped, false},
                 {"destroyed before its session", End::destroyed, false},
                 {"stopped while asking the session's id", End::stopped, true}};
    enterTheBus();
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const int asked = held_.count(kCreateRemoteDesktop);
        const int stops = held_.count("Stop " + kLatePath);
        auto session = std::make_unique<MutterScreenCastSession>(caster_);
        QString reason;
        QObject::connect(session.get(), &MutterScreenCastSession::ended,
                         [&](const QString& why) { reason = why; });
        QString error;
        ASSERT_TRUE(session->startVirtual(MutterCursorMode::embedded, error)) << error.toStdString();
        ASSERT_TRUE(testkit::spinUntil([&] { return held_.count(kCreateRemoteDesktop) == asked + 1; }));
        if (each.sessionMadeFirst) {
            ASSERT_TRUE(held_.answerFirst("CreateSession", QVariant::fromValue(QDBusObjectPath(kLatePath))));
            ASSERT_TRUE(testkit::spinUntil([&] { return held_.count("Get " + kLatePath) == 1; }));
        }
        if (each.end == End::stopped) {
            session->stop();
            EXPECT_FALSE(session->running());
        } else {
            session.reset();
        }
        if (each.sessionMadeFirst) {
            // Closed at once; its answer is not waited for.
            ASSERT_TRUE(testkit::spinUntil([&] { return held_.count("Stop " + kLatePath) == stops + 1; }));
            ASSERT_TRUE(
                held_.answerFirst("Get", QVariant::fromValue(QDBusVariant(QStringLiteral("late-id")))));
        } else {
            ASSERT_TRUE(held_.answerFirst("CreateSession", QVariant::fromValue(QDBusObjectPath(kLatePath))));
            ASSERT_TRUE(testkit::spinUntil([&] { return held_.count("Stop " + kLatePath) == stops + 1; }));
        }
        // Nothing goes further: no screen cast is asked for, and the end was asked, not reported.
        testkit::spinFor(std::chrono::milliseconds(200));
        EXPECT_EQ(held_.count("CreateSession /org/gnome/Mutter/ScreenCast"), 0);
        EXPECT_EQ(held_.count("Stop " + kLatePath), stops + 1);
        EXPECT_TRUE(reason.isEmpty()) << reason.toStdString();
        if (session) {
            EXPECT_FALSE(session->running());
        }
    }
}

// A compositor that answers a session's creation only after the start was judged silent (4 s
// after it was asked): the start has ended, naming the compositor, and the session the late answer
// made is stopped at once, whichever of the two it was. GNOME's compositor stops a remote desktop
// session only once it has started, so that one is started first. Nothing more is asked of it.
TEST_F(MutterSilentScreenCastTest, ASessionMadeAfterTheStartWasJudgedSilentIsStopped) {
    const QString answeredDesktop = QStringLiteral("/org/gnome/Mutter/RemoteDesktop/Session/answered");
    const struct {
        const char* name;
        bool desktopAnsweredFirst; // the late question is the screen cast's
        QString latePath;
        QStringList closing; // what the late session is asked, in order
    } cases[] = {
        {"the remote desktop's session", false, kLatePath, {"Start " + kLatePath, "Stop " + kLatePath}},
        {"the screen cast's session",
         true,
         QStringLiteral("/org/gnome/Mutter/ScreenCast/Session/late"),
         {"Stop /org/gnome/Mutter/ScreenCast/Session/late"}}};
    enterTheBus();
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const int asked = held_.count(kCreateRemoteDesktop);
        MutterScreenCastSession session(caster_);
        QString reason;
        QObject::connect(&session, &MutterScreenCastSession::ended,
                         [&](const QString& why) { reason = why; });
        QString error;
        ASSERT_TRUE(session.startVirtual(MutterCursorMode::embedded, error)) << error.toStdString();
        ASSERT_TRUE(testkit::spinUntil([&] { return held_.count(kCreateRemoteDesktop) == asked + 1; }));
        if (each.desktopAnsweredFirst) {
            ASSERT_TRUE(
                held_.answerFirst("CreateSession", QVariant::fromValue(QDBusObjectPath(answeredDesktop))));
            ASSERT_TRUE(testkit::spinUntil([&] { return held_.count("Get " + answeredDesktop) == 1; }));
            ASSERT_TRUE(held_.answerFirst("Get", QVariant::fromValue(QDBusVariant(QStringLiteral("id")))));
            ASSERT_TRUE(testkit::spinUntil([&] { return held_.count(kCreateScreenCast) == 1; }));
        }
        const auto lateAsked = std::chrono::steady_clock::now();

        ASSERT_TRUE(testkit::spinUntil([&] { return !reason.isEmpty(); }));
        EXPECT_EQ(captureLossOf(reason.toStdString()), CaptureLoss::compositorSilent) << reason.toStdString();
        EXPECT_FALSE(session.running());
        testkit::spinFor(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(std::chrono::steady_clock::duration::zero(),
                     lateAsked + std::chrono::seconds(4) - std::chrono::steady_clock::now())));
        ASSERT_TRUE(held_.answerFirst("CreateSession", QVariant::fromValue(QDBusObjectPath(each.latePath))));
        EXPECT_TRUE(testkit::spinUntil([&] { return held_.count("Stop " + each.latePath) == 1; }));
        testkit::spinFor(std::chrono::milliseconds(200));
        QStringList closing;
        for (const auto& call : held_.calls())
            if (call.endsWith(' ' + each.latePath)) closing.push_back(call);
        EXPECT_EQ(closing.join(", ").toStdString(), each.closing.join(", ").toStdString());
    }
}

// A compositor whose answer is a time-out of its own answered nothing: the start ends naming the
// compositor that does not answer, as when its own clock runs out, not as a refusal.
TEST_F(MutterSilentScreenCastTest, ATimeOutTheCompositorSendsIsNoAnswer) {
    enterTheBus();
    MutterScreenCastSession session(caster_);
    QString reason;
    QObject::connect(&session, &MutterScreenCastSession::ended, [&](const QString& why) { reason = why; });
    QString error;
    ASSERT_TRUE(session.startVirtual(MutterCursorMode::embedded, error)) << error.toStdString();
    ASSERT_TRUE(testkit::spinUntil([&] { return held_.count(kCreateRemoteDesktop) == 1; }));
    held_.answer([](const QDBusMessage& call) {
        return call.createErrorReply("org.freedesktop.DBus.Error.TimedOut", "the compositor gave up");
    });
    ASSERT_TRUE(testkit::spinUntil([&] { return !reason.isEmpty(); }));
    EXPECT_EQ(captureLossOf(reason.toStdString()), CaptureLoss::compositorSilent) << reason.toStdString();
}

} // namespace
} // namespace lumivane::waylandtest
