// GNOME's screen cast and remote desktop held on a private bus by a compositor that takes every
// request and answers only when the test says (but starts and stops its sessions at once, refusing
// what GNOME's compositor refuses): a capture's start returns while its first request is still
// unanswered, the capture ends with the reason once the compositor leaves the bus, and a start
// stopped or dropped on its way neither waits nor acts on the answers that come late, but closes
// the sessions they made; a start the compositor never answers ends, naming it, by itself, and a
// session it makes once that was judged is closed.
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

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>

namespace lumivane::waylandtest {
namespace {

constexpr char kScreenCastService[] = "org.gnome.Mutter.ScreenCast";
constexpr char kRemoteDesktopService[] = "org.gnome.Mutter.RemoteDesktop";
constexpr char kObjects[] = "/org/gnome/Mutter";

// The sessions the held compositor made, kept as GNOME's compositor keeps them: a remote desktop
// session stops only once started, and a screen cast session tied to one starts and stops only
// through it; closing a remote desktop session closes the screen cast tied to it. Safe from any
// thread.
class CompositorSessions {
public:
    // The answer to `create` (a CreateSession call) naming the session it made at `path`.
    QDBusMessage made(const QDBusMessage& create, const QString& path) {
        std::lock_guard lock(mutex_);
        Session session;
        session.remoteDesktop = create.interface() == QLatin1String(kRemoteDesktopService);
        const auto options = qdbus_cast<QVariantMap>(create.arguments().value(0));
        if (const auto id = options.value(QStringLiteral("remote-desktop-session-id")).toString();
            !id.isEmpty()) {
            session.tiedTo = pathOfId_[id];
            // Asked before the close of that session reached the compositor, which takes one
            // client's requests in order: it was made, and closed with it.
            session.closed = sessions_[session.tiedTo].closed;
        }
        sessions_[path] = session;
        return create.createReply(QVariant::fromValue(QDBusObjectPath(path)));
    }
    // The answer to `get`, asked for a remote desktop session's SessionId.
    QDBusMessage named(const QDBusMessage& get, const QString& id) {
        std::lock_guard lock(mutex_);
        pathOfId_[id] = get.path();
        return get.createReply(QVariant::fromValue(QDBusVariant(id)));
    }
    // The answer to a session's Start or Stop; none for any other call.
    std::optional<QDBusMessage> startOrStop(const QDBusMessage& call) {
        const bool start = call.member() == QLatin1String("Start");
        if (!start && call.member() != QLatin1String("Stop")) return std::nullopt;
        std::lock_guard lock(mutex_);
        const auto found = sessions_.find(call.path());
        if (found == sessions_.end() || found->second.closed)
            return refuse(call, "org.freedesktop.DBus.Error.UnknownMethod", "No such object");
        auto& session = found->second;
        if (!session.tiedTo.isEmpty())
            return refuse(call, kFailed,
                          start ? "Must be started from remote desktop session"
                                : "Must be stopped from remote desktop session");
        if (start && session.started) return refuse(call, kFailed, "Already started");
        if (!start && session.remoteDesktop && !session.started)
            return refuse(call, kFailed, "Session not started");
        if (start)
            session.started = true;
        else
            close(call.path());
        return call.createReply();
    }
    // The sessions not closed yet.
    QStringList open() {
        std::lock_guard lock(mutex_);
        QStringList paths;
        for (const auto& [path, session] : sessions_)
            if (!session.closed) paths.push_back(path);
        return paths;
    }
    // Each request refused, as "member path: why".
    QStringList refused() {
        std::lock_guard lock(mutex_);
        return refused_;
    }

private:
    static constexpr char kFailed[] = "org.freedesktop.DBus.Error.Failed";
    struct Session {
        bool remoteDesktop = false;
        QString tiedTo; // the remote desktop session of a tied screen cast
        bool started = false;
        bool closed = false;
    };
    QDBusMessage refuse(const QDBusMessage& call, const char* name, const char* why) {
        refused_.push_back(QStringLiteral("%1 %2: %3").arg(call.member(), call.path(), why));
        return call.createErrorReply(name, why);
    }
    void close(const QString& path) {
        sessions_[path].closed = true;
        for (auto& [_, session] : sessions_)
            if (session.tiedTo == path) session.closed = true;
    }

    std::mutex mutex_;
    std::map<QString, Session> sessions_;
    std::map<QString, QString> pathOfId_;
    QStringList refused_;
};

class MutterSilentScreenCastTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus_.address().isEmpty());
        compositor_ = QDBusConnection::connectToBus(bus_.address(), "held-compositor");
        caster_ = QDBusConnection::connectToBus(bus_.address(), "caster");
        ASSERT_TRUE(caster_.isConnected());
        held_.answerAtOnce([this](const QDBusMessage& call) { return sessions_.startOrStop(call); });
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
    // The compositor answers the first CreateSession it holds: the session at `path`.
    bool make(const QString& path) {
        return held_.answerFirstWith(
            "CreateSession", [&](const QDBusMessage& create) { return sessions_.made(create, path); });
    }
    // It answers the first SessionId asked: `id`.
    bool name(const QString& id) {
        return held_.answerFirstWith("Get",
                                     [&](const QDBusMessage& get) { return sessions_.named(get, id); });
    }
    // Every session the program made is closed, and none of its requests to them was refused.
    void expectAllClosed() {
        EXPECT_EQ(sessions_.open().join(", ").toStdString(), "");
        EXPECT_EQ(sessions_.refused().join(", ").toStdString(), "");
    }

    testkit::PrivateBus bus_;
    QDBusConnection compositor_{QString()}, caster_{QString()};
    CompositorSessions sessions_;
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
            ASSERT_TRUE(make(kLatePath));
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
            ASSERT_TRUE(name(QStringLiteral("late-id")));
        } else {
            ASSERT_TRUE(make(kLatePath));
            ASSERT_TRUE(testkit::spinUntil([&] { return held_.count("Stop " + kLatePath) == stops + 1; }));
        }
        // Nothing goes further: no screen cast is asked for, and the end was asked, not reported.
        testkit::spinFor(std::chrono::milliseconds(200));
        EXPECT_EQ(held_.count("CreateSession /org/gnome/Mutter/ScreenCast"), 0);
        EXPECT_EQ(held_.count("Stop " + kLatePath), stops + 1);
        EXPECT_TRUE(reason.isEmpty()) << reason.toStdString();
        expectAllClosed();
        if (session) {
            EXPECT_FALSE(session->running());
        }
    }
}

// A compositor that answers a session's creation only after the start was judged silent (4 s
// after it was asked): the start has ended, naming the compositor, and the compositor closes every
// session the program made, whichever of the two came late, refusing none of its requests.
// Nothing more is asked of the late session.
TEST_F(MutterSilentScreenCastTest, ASessionMadeAfterTheStartWasJudgedSilentIsStopped) {
    const QString answeredDesktop = QStringLiteral("/org/gnome/Mutter/RemoteDesktop/Session/answered");
    const struct {
        const char* name;
        bool desktopAnsweredFirst; // the late question is the screen cast's
        QString latePath;
    } cases[] = {
        {"the remote desktop's session", false, kLatePath},
        {"the screen cast's session", true, QStringLiteral("/org/gnome/Mutter/ScreenCast/Session/late")}};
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
            ASSERT_TRUE(make(answeredDesktop));
            ASSERT_TRUE(testkit::spinUntil([&] { return held_.count("Get " + answeredDesktop) == 1; }));
            ASSERT_TRUE(name(QStringLiteral("id")));
            ASSERT_TRUE(testkit::spinUntil([&] { return held_.count(kCreateScreenCast) == 1; }));
        }
        const auto lateAsked = std::chrono::steady_clock::now();

        ASSERT_TRUE(testkit::spinUntil([&] { return !reason.isEmpty(); }));
        EXPECT_EQ(captureLossOf(reason.toStdString()), CaptureLoss::compositorSilent) << reason.toStdString();
        EXPECT_FALSE(session.running());
        testkit::spinFor(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(std::chrono::steady_clock::duration::zero(),
                     lateAsked + std::chrono::seconds(4) - std::chrono::steady_clock::now())));
        ASSERT_TRUE(make(each.latePath));
        EXPECT_TRUE(testkit::spinUntil([&] { return sessions_.open().isEmpty(); }, std::chrono::seconds(5)));
        testkit::spinFor(std::chrono::milliseconds(200));
        expectAllClosed();
        EXPECT_EQ(held_.count("Get " + each.latePath), 0);
        EXPECT_EQ(held_.count("RecordVirtual " + each.latePath), 0);
    }
}

// A compositor that answers every question at once, with or without its remote desktop: the cast
// starts, and its stop closes every session it made, refusing none of its requests.
TEST_F(MutterSilentScreenCastTest, AStartedCastClosesItsSessionsWhenStopped) {
    const QString desktop = QStringLiteral("/org/gnome/Mutter/RemoteDesktop/Session/answered");
    const QString cast = QStringLiteral("/org/gnome/Mutter/ScreenCast/Session/answered");
    const struct {
        const char* name;
        bool withRemoteDesktop;
    } cases[] = {{"tied to a remote desktop session", true}, {"a lone screen cast", false}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        compositor_.registerService(kScreenCastService);
        if (each.withRemoteDesktop) compositor_.registerService(kRemoteDesktopService);
        MutterScreenCastSession session(caster_);
        QString error;
        ASSERT_TRUE(session.startVirtual(MutterCursorMode::embedded, error)) << error.toStdString();
        if (each.withRemoteDesktop) {
            ASSERT_TRUE(testkit::spinUntil([&] { return make(desktop); }));
            ASSERT_TRUE(testkit::spinUntil([&] { return name(QStringLiteral("id")); }));
        }
        ASSERT_TRUE(testkit::spinUntil([&] { return make(cast); }));
        ASSERT_TRUE(testkit::spinUntil([&] {
            return held_.answerFirst("RecordVirtual", QVariant::fromValue(QDBusObjectPath(cast + "/stream")));
        }));
        ASSERT_TRUE(testkit::spinUntil([&] { return session.started(); }));
        session.stop();
        EXPECT_TRUE(testkit::spinUntil([&] { return sessions_.open().isEmpty(); }, std::chrono::seconds(5)));
        testkit::spinFor(std::chrono::milliseconds(200));
        expectAllClosed();
        leaveTheBus();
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
