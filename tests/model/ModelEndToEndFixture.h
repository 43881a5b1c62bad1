#pragma once
// The model's whole road for the end-to-end cases: the test receiver advertised over a private
// Avahi daemon, discovered by the service, connected through the model and the real automation,
// paired with the code typed through the model, streaming from an Xvfb display; and GNOME's
// compositor on a bus of the test's own, which answers or holds its questions.
#include "CastAskingCapture.h"
#include "ModelTestKit.h"

#include "ReceiverAdvertiser.h"
#include "TestReceiver.h"
#include "model/KGConsoleModel.h"
#include "model/QELStrings.h"
#include "platform/Keychain.h"
#include "platform/ServiceBrowser.h"
#include "platform/UserDefaultsStores.h"
#include "platform/linux/XvfbDisplaySystem.h"
#include "platform/sim/GrantedPermissions.h"
#include "platform/sim/MemoryKeychain.h"
#include "platform/sim/SimPowerAssertions.h"
#include "platform/wayland/MutterPermissions.h"
#include "platform/wayland/MutterServiceAnswers.h"
#include "secure/qel_secure.h"
#include "service/AutomationTestKit.h"
#include "service/AvahiSandbox.h"
#include "service/KGAutomatedNeighbours.h"
#include "session/KGSessionMedia.h"
#include "testing/DroppedPackets.h"
#include "testing/HeldDBusCalls.h"
#include "testing/IpCommand.h"
#include "testing/MissingPart.h"
#include "testing/PrivateBus.h"
#include "testing/PrivateNetwork.h"
#include "ui/menu/QELStatusMenu.h"
#include "ui/menu/QELStatusMenuShape.h"

#include <QAction>
#include <QDBusVariant>
#include <QMenu>

#include <gtest/gtest.h>

namespace lumivane::testkit {

using namespace std::chrono_literals;

inline constexpr const char* kCode = "246810";

// The program's neighbours (DNS-SD discovery, the automation) with the loopback as this
// computer's network link and every add-on on.
class LoopbackNeighbours final : public KGAutomatedNeighbours {
public:
    std::vector<KGLocalLinkInterface> detectLocalInterfaces(const std::vector<std::string>&) const override {
        return {{"lo", "127.0.0.1", KGTransportKind::networkLink}};
    }
    bool isCapabilityEnabled(std::string_view) const override { return true; }
};

// What a case puts in `current` answers the capture's questions, even after the session was made.
class ForwardedPermissions final : public Permissions {
public:
    std::shared_ptr<Permissions> current = std::make_shared<GrantedPermissions>();
    bool notKnownYet(Kind kind) override { return current->notKnownYet(kind); }
    bool unanswered(Kind kind) override { return current->unanswered(kind); }
    ObserverList::Subscription observeChanges(std::function<void()> changed) override {
        return current->observeChanges(std::move(changed));
    }
    void request(Kind kind) override { current->request(kind); }

protected:
    bool check(Kind kind, const std::string& display) override { return current->granted(kind, display); }
};

// GNOME's compositor on a bus of the test's own: it holds the screen-cast and remote-desktop names
// and answers every question at once, or, while busy, holds them unanswered. `judgement` is the
// program's view of it, which the capture's start and the model read.
class CompositorStandIn {
public:
    ~CompositorStandIn() {
        // The model and the session go later, in TearDown; the judgement they hold asks nobody
        // once its bus is gone.
        connection_.unregisterObject("/org/gnome/Mutter", QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus("busy-compositor");
        QDBusConnection::disconnectFromBus("compositor-judge");
    }
    bool busUp() const { return !daemon_.address().isEmpty(); }
    QString address() const { return daemon_.address(); }
    // Takes the names and answers; what could not be registered, empty when all was.
    std::string serve() {
        connection_ = QDBusConnection::connectToBus(daemon_.address(), "busy-compositor");
        if (!connection_.registerVirtualObject("/org/gnome/Mutter", &calls_, QDBusConnection::SubPath))
            return "/org/gnome/Mutter";
        for (const char* name : {"org.gnome.Mutter.ScreenCast", "org.gnome.Mutter.RemoteDesktop"})
            if (!connection_.registerService(name)) return name;
        answerFromNow();
        judgement = std::make_shared<MutterPermissions>(std::make_shared<MutterServiceAnswers>(
            QDBusConnection::connectToBus(daemon_.address(), "compositor-judge")));
        return {};
    }
    void answerFromNow() {
        calls_.answerFromNow(
            [](const QDBusMessage& call) { return call.createReply(QVariant::fromValue(QDBusVariant(4))); });
    }
    void holdFromNow() { calls_.holdFromNow(); }
    // The judgement made: the compositor answered, or stayed silent past the bound.
    bool heard() const { return judgement->granted(kScreen) && !judgement->notKnownYet(kScreen); }
    bool silent() const { return !judgement->granted(kScreen) && !judgement->notKnownYet(kScreen); }
    // How many sessions a capture's start asked it for, answered or not.
    int sessionsAskedFor() { return calls_.count("CreateSession /org/gnome/Mutter/RemoteDesktop"); }

    std::shared_ptr<MutterPermissions> judgement;

private:
    static constexpr Permissions::Kind kScreen = Permissions::Kind::screenRecording;
    PrivateBus daemon_;
    QDBusConnection connection_{QString()};
    HeldDBusCalls calls_;
};

class ModelEndToEndFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!hasPrivateNetwork()) SKIP_MISSING_PART() << "needs a private network namespace";
        std::string reason;
        if (!sandbox.start(reason)) SKIP_MISSING_PART() << "no Avahi daemon here: " << reason;
        ASSERT_EQ(qel_sec_global_init(), 0);
        previousKeychain = Keychain::setCurrent(std::make_shared<MemoryKeychain>());

        testreceiver::TestReceiverOptions options;
        options.port = KGDisplaySenderSession::kReceiverPort;
        options.deviceName = "Den iMac";
        options.fixedCode = kCode;
        options.advertisedTXT = {{"ip", "127.0.0.1"}, {"netIP", "127.0.0.1"}};
        options.decodeVideo = false;
        options.profile.panelWidth = options.profile.captureWidth = options.profile.modeWidth = 1280;
        options.profile.panelHeight = options.profile.captureHeight = options.profile.modeHeight = 720;
        options.profile.hiDPI = false;
        receiver = std::make_unique<testreceiver::TestReceiver>(options);
        std::string error;
        const auto port = receiver->start(&error);
        ASSERT_TRUE(port) << error;
        // Advertised as the receiver program does with --advertise.
        ASSERT_TRUE(advertiser.start(options.deviceName, *port,
                                     testreceiver::advertisedTXT(options, receiver->identifierHex()), &error))
            << error;

        m.f.defaults->setString("qv.kgdisplaysender.language", "english");
        m.f.defaults->setBool("qel.networkLinkReset.1.1", true);
        m.f.otherNeighbours = std::make_shared<LoopbackNeighbours>();
        m.f.sessionEnvironment.powerEvents = std::make_shared<SimPowerEvents>();
        m.f.installSessionMedia = [this](KGDisplaySenderSession& session) {
            KGSessionDisplayCapture::Options capture;
            capture.displays = displays;
            capture.power = power;
            capture.permissions = capturePermissions;
            capture.defaults = captureDefaults.get();
            KGSessionMedia::install(session, capture);
        };
        automation = std::make_unique<AutomationFixture>(m.f, &Clock::system());
        UnifiedLog::setShared(m.log); // the model's lines and the automation's in one place
        m.recordURLs = false;
    }
    void TearDown() override {
        if (m.model) {
            m.model->setAutoConnect(false);
            m.session().stop(KGDisplaySenderStatusState(KGDisplaySenderStatusState::Case::stopped), false,
                             KGDisplaySenderSession::kReasonInternalStop);
            // Let the follow-ups sleeping on the fake clock (the model's after a wake, the
            // session's display recovery) run out while their owners still exist.
            for (int i = 0; i < 60; ++i) {
                m.f.clock.advance(500ms);
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
        }
        automation.reset();
        if (cast) cast->uninstall();
        advertiser.stop();
        if (receiver) receiver->stop();
        m.model.reset();
        if (previousKeychain) Keychain::setCurrent(previousKeychain);
    }

    // Spins the main loop until `condition` holds, typing the iMac's code through the model
    // whenever the session asks for one.
    bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 120s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            if (m.model && m.session().qelSecurity().kind() == QELSecurityState::Kind::needsCode) {
                m.model->submitCode(kCode);
                ++codesTyped;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    bool streaming() { return m.session().isStreaming() && receiver->summary().frames > 0; }
    // The capture and the model judge the screen by `compositor`.
    void readScreenThrough(CompositorStandIn& compositor) {
        capturePermissions->current = compositor.judgement;
        m.askedPermissions = compositor.judgement;
    }
    QELReceiver den() {
        for (const auto& r : m.model->iMacsInSight())
            if (r.name.find("Den iMac") != std::string::npos) return r;
        return {};
    }
    // Chooses the tray menu's item `name` ("disconnect", "cancel") as a person does: its work runs
    // once the menu has closed.
    void chooseInTray(QELSenderModel& model, const QString& name) {
        QELStatusMenu::Options options;
        options.menuOverDBus = false;
        options.trayOnScreen = [] { return true; };
        QELStatusMenu status(model, QELStatusMenuActions::forModel(model), options);
        QMenu& tray = *status.menu();
        Q_EMIT tray.aboutToShow();
        QAction* chosen = nullptr;
        for (QAction* item : tray.actions())
            if (item->objectName() == name) chosen = item;
        ASSERT_NE(chosen, nullptr) << name.toStdString() << " is not in the menu\n" << m.dump();
        chosen->trigger();
        Q_EMIT tray.aboutToHide();
        ModelFixture::turn();
    }
    // The compositor answers again and the model reads the screen as readable; then, over the time
    // a connection takes, no display connection greets the receiver (`hellos`, counted before) and
    // nothing is connected. Its count of connections would also take in the program's short secure
    // exchanges beside a display connection, which may come late.
    void answerAndDialNothing(CompositorStandIn& compositor, uint64_t hellos) {
        auto& model = *m.model;
        compositor.answerFromNow();
        ASSERT_TRUE(waitUntil(
            [&] { return compositor.heard() && model.phase().kind() != QELPhase::Kind::needsPermission; },
            20s))
            << model.phase().logName();
        EXPECT_FALSE(
            waitUntil([&] { return receiver->summary().hellos > hellos || m.session().isConnected(); }, 5s))
            << m.dump();
        EXPECT_EQ(receiver->summary().hellos, hellos);
        EXPECT_FALSE(m.session().isConnected());
        EXPECT_NE(model.phase().kind(), QELPhase::Kind::connected) << model.phase().logName();
    }
    // The first log line from `from` on that contains `text`.
    std::optional<size_t> lineAfter(size_t from, const std::string& text) const {
        const auto all = m.log->all();
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].message.find(text) != std::string::npos) return i;
        return std::nullopt;
    }
    // Log lines from `from` on that contain `text`.
    size_t linesSince(size_t from, const std::string& text) const {
        const auto all = m.log->all();
        size_t count = 0;
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].message.find(text) != std::string::npos) ++count;
        return count;
    }
    // Where a person starts a connection: the main window's Use as Display, or the console's
    // Connect on the session's card with the receiver picked there.
    enum class Road { mainWindow, console };
    // Without automatic connection, the person starts a connection to the receiver just as GNOME's
    // compositor stops answering: the capture's start asks it for a session, as on GNOME, and gets
    // no answer. Returns once that question is out. With `judgedFirst`, the program has judged the
    // compositor silent before the start, and the capture's start asks it nothing.
    void chooseWhileTheCompositorStops(CompositorStandIn& compositor, Road road = Road::mainWindow,
                                       bool judgedFirst = false) {
        ASSERT_EQ(compositor.serve(), "");
        readScreenThrough(compositor);
        ASSERT_TRUE(waitUntil([&] { return compositor.heard(); }, 10s));
        cast = CastAskingCapture::install(compositor.address());
        m.f.defaults->setBool("qel.autoConnect", false);
        // The capture of GNOME's own desktop beside the new display, not a display stream alone.
        captureDefaults->setBool(KGSessionDisplayCapture::kDirectCaptureKey, false);
        auto& model = m.start();
        ASSERT_TRUE(waitUntil([&] { return !den().id.empty(); })) << "not discovered\n" << m.dump();
        model.setConnection(QELConnection::network);
        compositor.holdFromNow();
        if (judgedFirst) {
            ASSERT_TRUE(waitUntil([&] { return compositor.silent(); }, 20s));
            ASSERT_TRUE(waitUntil(
                [&] { return model.phase() == QELPhase::needsPermission(QELFailureCause::compositorSilent); },
                10s))
                << model.phase().logName();
        }
        if (road == Road::mainWindow) {
            model.connect(den());
        } else {
            console = std::make_unique<KGConsoleModel>(m.f.service());
            // As the program's own starts leave it: this desktop extended to the receiver.
            m.session().setCaptureSource(KGDisplayCaptureSource::extendedDesktop);
            console->setSelectedReceiver(m.session().id(), den().id);
            ASSERT_TRUE(waitUntil([&] { return !m.session().receiverIP().empty(); }, 10s)) << m.dump();
            console->connectOrStop(m.session().id());
        }
        if (!judgedFirst) {
            ASSERT_TRUE(waitUntil([&] { return compositor.sessionsAskedFor() > 0; }, 60s)) << m.dump();
        }
    }
    // The capture ended on the compositor's silence, the model has seen how the session ended, and
    // the window shows the silent compositor's page. With automatic connection on, the refusal also
    // cancels the loop that dialled: if its poll had not yet seen the connection come up, the loop
    // then stops the idle session as a dial that never came up, and the session shows `stopped`
    // instead of the refusal (which the model may never read). Both endings show the same page.
    void waitForTheSilentPage(CompositorStandIn& compositor) {
        auto& model = *m.model;
        auto& session = m.session();
        const size_t mark = m.log->all().size();
        auto refusedForTheSilence = [&] {
            const auto failure = session.captureFailure();
            return failure && failure->starts_with(kCaptureCompositorSilent);
        };
        bool refused = refusedForTheSilence();
        const QMetaObject::Connection watch = QObject::connect(&session, &KGDisplaySenderSession::changed,
                                                               [&] { refused |= refusedForTheSilence(); });
        const bool ended = waitUntil(
            [&] {
                if (!refused || !compositor.silent() || session.isConnected() ||
                    model.phase() != QELPhase::needsPermission(QELFailureCause::compositorSilent))
                    return false;
                if (refusedForTheSilence())
                    return m.linesWith("engine=captureError") + m.linesWith("engine=captureDesktopError") > 0;
                const auto loopStopped =
                    lineAfter(mark, "[automation] connection attempt did not become active");
                return loopStopped &&
                       session.statusState().kind() == KGDisplaySenderStatusState::Case::stopped &&
                       lineAfter(*loopStopped, "engine=stopped");
            },
            60s);
        QObject::disconnect(watch);
        ASSERT_TRUE(ended) << model.phase().logName() << "\n" << m.dump();
    }
    // The compositor answers: the program connects once more by itself, one new connection, and
    // no page in between says the picture failed or to log out.
    void answerAndGoOnOnce(CompositorStandIn& compositor) {
        auto& model = *m.model;
        const uint64_t connections = receiver->summary().connections;
        const size_t mark = m.log->all().size();
        compositor.answerFromNow();
        EXPECT_TRUE(waitUntil([&] { return streaming() && receiver->summary().connections > connections; }))
            << model.phase().logName() << "\n"
            << m.dump();
        EXPECT_TRUE(waitUntil([&] { return model.phase().kind() == QELPhase::Kind::connected; }, 30s))
            << model.phase().logName();
        // One new connection (the receiver also counts the program's short secure exchanges beside it).
        EXPECT_EQ(linesSince(mark, "connect: dialing"), 1u) << m.dump();
        EXPECT_EQ(linesSince(mark, "connecting once more, as the last capture failed only because GNOME"), 1u)
            << m.dump();
        EXPECT_EQ(linesSince(mark, "phase=interrupted(captureFailed, "), 0u) << m.dump();
    }

    servicetest::AvahiSandbox sandbox;
    std::shared_ptr<Keychain> previousKeychain;
    std::shared_ptr<SimPowerAssertions> power = std::make_shared<SimPowerAssertions>();
    // None of the user's.
    std::shared_ptr<XvfbDisplaySystem> displays = std::make_shared<XvfbDisplaySystem>(std::string());
    // What a capture's start asks before it reads the screen.
    std::shared_ptr<ForwardedPermissions> capturePermissions = std::make_shared<ForwardedPermissions>();
    // What the capture reads of the person's settings: nothing but what a case sets.
    std::shared_ptr<MemoryUserDefaults> captureDefaults = std::make_shared<MemoryUserDefaults>();
    std::unique_ptr<testreceiver::TestReceiver> receiver;
    testreceiver::ReceiverAdvertiser advertiser;
    ModelFixture m;
    std::unique_ptr<AutomationFixture> automation;
    int codesTyped = 0;
    std::shared_ptr<CastAskingCapture> cast;
    std::unique_ptr<KGConsoleModel> console;
};

} // namespace lumivane::testkit
