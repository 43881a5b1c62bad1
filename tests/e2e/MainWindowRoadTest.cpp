// The main window's road as a person walks it: the test receiver, showing a fixed code, is
// advertised over a private Avahi daemon; the sender model runs over the real service, automation
// and session media; the main window is the program's own (its window registry) on an Xvfb
// desktop with a window manager. The person presses "Use as Display" and types the code into the
// focused field; the connected view names the receiver while the stream runs; a switch of the
// interface language shows the same view in Chinese with the stream still running.
#include "ReceiverAdvertiser.h"
#include "TestReceiver.h"
#include "model/ModelTestKit.h"
#include "platform/Keychain.h"
#include "platform/ServiceBrowser.h"
#include "platform/linux/XvfbDisplaySystem.h"
#include "platform/sim/GrantedPermissions.h"
#include "platform/sim/MemoryKeychain.h"
#include "platform/sim/SimPowerAssertions.h"
#include "secure/qel_secure.h"
#include "service/AutomationTestKit.h"
#include "service/AvahiSandbox.h"
#include "service/KGAutomatedNeighbours.h"
#include "service/KGSenderAutomation.h"
#include "session/KGSessionMedia.h"
#include "shell/QELWindowRegistry.h"
#include "testing/EventLoop.h"
#include "testing/GuiTestKit.h"
#include "testing/MissingPart.h"
#include "testing/PrivateNetwork.h"
#include "ui/main/QELMainView.h"
#include "ui/main/QELPairingView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace lumivane {
namespace {

using namespace std::chrono_literals;

constexpr const char* kCode = "802416";
constexpr const char* kName = "Den iMac";
// The longest a step of the road may take on a loaded machine: discovery, a handshake, a first picture.
constexpr auto kRoadStep = 120s;

class LoopbackNeighbours final : public KGAutomatedNeighbours {
public:
    std::vector<KGLocalLinkInterface> detectLocalInterfaces(const std::vector<std::string>&) const override {
        return {{"lo", "127.0.0.1", KGTransportKind::networkLink}};
    }
    bool isCapabilityEnabled(std::string_view) const override { return true; }
};

// Every text a person can read in a window: labels and button titles that are on screen.
QStringList onScreen(QWidget& root) {
    QStringList out;
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (!widget->isVisible()) continue;
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty())
            out << label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !button->text().isEmpty())
            out << button->text();
    }
    return out;
}

bool showsText(QWidget& root, const QString& part) {
    for (const QString& text : onScreen(root))
        if (text.contains(part)) return true;
    return false;
}

class MainWindowRoad : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testkit::hasPrivateNetwork()) SKIP_MISSING_PART() << "needs a private network namespace";
        std::string reason;
        if (!sandbox.start(reason)) SKIP_MISSING_PART() << "no Avahi daemon here: " << reason;
        ASSERT_EQ(qel_sec_global_init(), 0);
        previousKeychain = Keychain::setCurrent(std::make_shared<MemoryKeychain>());

        testreceiver::TestReceiverOptions options;
        options.port = KGDisplaySenderSession::kReceiverPort;
        options.deviceName = kName;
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
        ASSERT_TRUE(advertiser.start(options.deviceName, *port,
                                     testreceiver::advertisedTXT(options, receiver->identifierHex()), &error))
            << error;

        m.f.defaults->setString("qv.kgdisplaysender.language", "english");
        m.f.defaults->setBool("qel.networkLinkReset.1.1", true);
        m.f.defaults->setBool("qel.autoConnect", false); // the person's press starts the connection
        m.f.otherNeighbours = std::make_shared<LoopbackNeighbours>();
        m.f.sessionEnvironment.powerEvents = std::make_shared<SimPowerEvents>();
        m.f.installSessionMedia = [this](KGDisplaySenderSession& session) {
            KGSessionDisplayCapture::Options capture;
            capture.displays = std::make_shared<XvfbDisplaySystem>(std::string()); // none of the user's
            capture.power = power;
            capture.permissions = std::make_shared<GrantedPermissions>();
            KGSessionMedia::install(session, capture);
        };
        automation = std::make_unique<testkit::AutomationFixture>(m.f, &Clock::system());
        UnifiedLog::setShared(m.log);
        m.recordURLs = false;
    }
    void TearDown() override {
        windows.reset();
        if (m.model) {
            m.session().stop(KGDisplaySenderStatusState(KGDisplaySenderStatusState::Case::stopped), false,
                             KGDisplaySenderSession::kReasonInternalStop);
            for (int i = 0; i < 60; ++i) {
                m.f.clock.advance(500ms);
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
        }
        automation.reset();
        advertiser.stop();
        if (receiver) receiver->stop();
        m.model.reset();
        if (previousKeychain) Keychain::setCurrent(previousKeychain);
    }

    // The program's windows over the model: what QELApp builds, with this test's service.
    QWidget& openMainWindow() {
        windows = std::make_unique<QELWindowRegistry>([this] { return m.f.service().language(); }, [] {});
        windows->showViewsOf(*m.model);
        QObject::connect(&m.f.service(), &KGDisplaySenderService::changed, windows.get(),
                         &QELWindowRegistry::retitle);
        windows->open("main");
        return windows->window("main");
    }
    QELMainView& mainView() { return *windows->window("main").findChild<QELMainView*>(); }
    // The phase view on screen, faded in, shows `text` (the header's announcement, which also
    // carries the status line, does not count).
    bool phaseShows(const QString& text) {
        QELPhasePage* page = mainView().phaseView();
        return page && page->isVisible() && !page->graphicsEffect() && showsText(*page, text);
    }

    bool inSight(QELSenderModel& model) const {
        for (const auto& r : model.iMacsInSight())
            if (r.name.find(kName) != std::string::npos) return true;
        return false;
    }
    // "Use as Display", from the ready view or the receiver's row in the list, then the code typed
    // as a person does, until the stream runs. `beforePress` runs once the button shows.
    void useAsDisplayWithTheCode(QWidget& window, const std::function<void()>& beforePress = {}) {
        QAbstractButton* use = nullptr;
        ASSERT_TRUE(testkit::runUntil([&] { return (use = button(window, "useAsDisplay")) != nullptr; }, 30s))
            << mainView().phaseKey() << "\n"
            << m.dump();
        if (beforePress) beforePress();
        QTest::mouseClick(use, Qt::LeftButton);

        // The code entry comes with the focus in its field: the person just types.
        ASSERT_TRUE(testkit::runUntil(
            [&] {
                auto* pairing = qobject_cast<QELPairingView*>(mainView().phaseView());
                return pairing && pairing->screen() == "entry" &&
                       QApplication::focusWidget() == &pairing->field();
            },
            kRoadStep))
            << mainView().phaseKey() << " focus on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                            : "nothing")
            << "\n"
            << m.dump();
        QTest::keyClicks(QApplication::focusWidget(), kCode); // the sixth digit sends it

        ASSERT_TRUE(
            testkit::runUntil([&] { return mainView().phaseKey() == "connected" && streaming(); }, kRoadStep))
            << m.dump();
    }

    // The first visible button whose object name begins with `name`.
    QAbstractButton* button(QWidget& root, const QString& name) {
        for (auto* b : root.findChildren<QAbstractButton*>())
            if (b->objectName().startsWith(name) && b->isVisible() && b->isEnabled()) return b;
        return nullptr;
    }
    bool streaming() { return m.session().isStreaming() && receiver->summary().frames > 0; }
    void keep(QWidget& window, const char* name) {
        testkit::saveShot(window.grab().toImage(), QString(name) + ".png");
    }

    servicetest::AvahiSandbox sandbox;
    std::shared_ptr<Keychain> previousKeychain;
    std::shared_ptr<SimPowerAssertions> power = std::make_shared<SimPowerAssertions>();
    std::unique_ptr<testreceiver::TestReceiver> receiver;
    testreceiver::ReceiverAdvertiser advertiser;
    testkit::ModelFixture m;
    std::unique_ptr<testkit::AutomationFixture> automation;
    std::unique_ptr<QELWindowRegistry> windows;
};

TEST_F(MainWindowRoad, APersonPairsWithTheTypedCodeAndSeesTheReceiverConnectedInBothLanguages) {
    auto& model = m.start();
    ASSERT_TRUE(testkit::runUntil([&] { return inSight(model); }, kRoadStep)) << "not discovered\n"
                                                                              << m.dump();
    model.setConnection(QELConnection::network);

    QWidget& window = openMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_NO_FATAL_FAILURE(useAsDisplayWithTheCode(window, [&] { keep(window, "e2e-main-before"); }));

    EXPECT_EQ(m.session().qelSecurity().kind(), QELSecurityState::Kind::encrypted);
    ASSERT_TRUE(model.phase().receiver());
    const std::string name = model.phase().receiver()->name;
    EXPECT_NE(name.find(kName), std::string::npos);
    const auto title = [&](bool zh) { return QString::fromStdString(QELStrings(zh).connectedTitle(name)); };
    // On screen once the connecting view has faded out.
    EXPECT_TRUE(testkit::runUntil([&] { return phaseShows(title(false)); }, 10s))
        << onScreen(window).join("|").toStdString();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(phaseShows("Disconnect")) << onScreen(window).join("|").toStdString();
    keep(window, "e2e-main-connected-en");

    // The interface language changes while the stream runs: the same view, now in Chinese.
    QPointer<QELPhasePage> page = mainView().phaseView();
    m.f.service().setLanguage(KGDisplaySenderLanguage::chinese);
    ASSERT_TRUE(testkit::runUntil([&] { return phaseShows("断开"); }, 10s))
        << onScreen(window).join("|").toStdString();
    EXPECT_EQ(mainView().phaseView(), page.data());
    EXPECT_TRUE(phaseShows(title(true))) << onScreen(window).join("|").toStdString();
    EXPECT_FALSE(phaseShows("Disconnect"));
    // The same connection goes on.
    const auto before = receiver->summary();
    testkit::runUntil([] { return false; }, 1s);
    EXPECT_EQ(receiver->summary().connections, before.connections);
    EXPECT_EQ(receiver->summary().connectionsOpen, 1u);
    EXPECT_TRUE(m.session().isStreaming());
    keep(window, "e2e-main-connected-zh");
}

// "Use as Display" over the default transport, the Thunderbolt cable, on a computer with no
// interface for it (only the loopback network): the attempt ends within the time a dial that gets
// no answer is given (the connect watchdog's 5 s), and the window says so, with the way out, in
// the person's language, instead of reaching the receiver for ever. The connection loop goes on
// meanwhile, to connect by itself once the cable is in: the window says that too, with its Stop.
TEST_F(MainWindowRoad, UseAsDisplayOverACableThisComputerHasNoInterfaceForSaysWhatToDoAndKeepsTrying) {
    m.f.defaults->setBool("qel.autoConnect", true); // the default: the connection loop
    auto& model = m.start();
    ASSERT_TRUE(testkit::runUntil([&] { return !model.iMacsInSight().empty(); }, kRoadStep))
        << "not discovered\n"
        << m.dump();
    ASSERT_EQ(model.connection(), QELConnection::thunderbolt);
    QWidget& window = openMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QAbstractButton* use = nullptr;
    ASSERT_TRUE(testkit::runUntil([&] { return (use = button(window, "useAsDisplay")) != nullptr; }, 30s))
        << m.dump();

    const auto hint = [](bool zh) {
        return QString::fromStdString(QELStrings(zh).interruptedHint(QELReason::couldNotConnect, true, false,
                                                                     QELFailureCause::noLocalInterface));
    };
    const std::string ended = "[automation] no local interface for transport thunderboltBridge";
    QTest::mouseClick(use, Qt::LeftButton);
    constexpr auto kConnectWatchdog = 5s;
    EXPECT_TRUE(testkit::runUntil([&] { return phaseShows(hint(false)); }, kConnectWatchdog))
        << mainView().phaseKey() << " " << onScreen(window).join("|").toStdString() << "\n"
        << m.dump();
    EXPECT_TRUE(phaseShows("Could not reach the receiver"));
    EXPECT_TRUE(phaseShows("Trying again…"));
    EXPECT_TRUE(phaseShows("Stop"));
    EXPECT_TRUE(phaseShows("Check Setup…"));
    EXPECT_FALSE(phaseShows("Try Again")) << "nothing for the person to press to have it connect";
    EXPECT_EQ(model.phase().logName(), "interrupted(couldNotConnect, noLocalInterface, retrying)");
    EXPECT_NE(m.f.service().automation().continuousConnectTask(), nullptr) << "the loop goes on";
    EXPECT_GE(m.linesWith(ended), 1u) << m.dump();
    keep(window, "e2e-main-no-cable-en");

    // The loop's next attempt finds no cable either, and the window keeps saying so.
    const size_t attempts = m.linesWith(ended);
    EXPECT_TRUE(testkit::runUntil([&] { return m.linesWith(ended) > attempts; }, 10s)) << m.dump();
    EXPECT_TRUE(phaseShows(hint(false))) << onScreen(window).join("|").toStdString();

    m.f.service().setLanguage(KGDisplaySenderLanguage::chinese);
    EXPECT_TRUE(testkit::runUntil([&] { return phaseShows(hint(true)); }, 10s))
        << onScreen(window).join("|").toStdString();
    EXPECT_TRUE(phaseShows("检查配置…"));
    keep(window, "e2e-main-no-cable-zh");
}

// Avahi stops while the stream runs, and the discovery starts again while it is stopped (as the
// service restarts it when the interfaces change): the stream runs on, the discovery says the
// daemon does not answer, and has the receiver in sight again once the daemon goes on.
TEST_F(MainWindowRoad, TheStreamRunsOnWhileAvahiIsStoppedAndTheReceiverIsInSightAgainOnceItGoesOn) {
    auto& model = m.start();
    ASSERT_TRUE(testkit::runUntil([&] { return inSight(model); }, kRoadStep)) << "not discovered\n"
                                                                              << m.dump();
    model.setConnection(QELConnection::network);
    QWidget& window = openMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_NO_FATAL_FAILURE(useAsDisplayWithTheCode(window));

    ASSERT_TRUE(sandbox.stopDaemon());
    m.f.service().refreshLocalInterfaces(true);
    EXPECT_TRUE(testkit::runUntil(
        [&] { return m.linesWith("DNS-SD browsing unavailable: the Avahi daemon does not answer") > 0; },
        kRoadStep))
        << m.dump();
    EXPECT_TRUE(m.session().isStreaming());
    ASSERT_TRUE(sandbox.continueDaemon());
    EXPECT_TRUE(testkit::runUntil([&] { return inSight(model); }, kRoadStep)) << m.dump();

    // The same connection goes on.
    EXPECT_TRUE(m.session().isStreaming());
    EXPECT_EQ(receiver->summary().connections, 1u);
    EXPECT_EQ(receiver->summary().connectionsOpen, 1u);
}

} // namespace
} // namespace lumivane
