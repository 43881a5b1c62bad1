// The model's whole road: the test receiver advertised over a private Avahi daemon, discovered by
// the service, connected through the model and the real automation, paired with the code typed
// through the model, streaming from an Xvfb display; then the pause after a disconnect and the
// resumption after a wake; a receiver that falls silent mid-stream; a start at login while GNOME's
// compositor does not answer yet; a person's disconnect that holds while the compositor falls silent
// and answers again; a person's start, without automatic connection, from the main window or the
// console, whose picture the compositor left unanswered, carried on once it answers unless the
// person cancelled it or disconnected.
#include "ModelEndToEndFixture.h"

#include "model/QELStrings.h"
#include "testing/DroppedPackets.h"
#include "testing/IpCommand.h"
#include "testing/MissingPart.h"

#include <gtest/gtest.h>

namespace lumivane {
namespace {

using namespace std::chrono_literals;
using ModelEndToEnd = testkit::ModelEndToEndFixture;
using testkit::CompositorStandIn;

TEST_F(ModelEndToEnd, PairsStreamsPausesAfterADisconnectAndResumesAfterAWake) {
    m.f.defaults->setBool("qel.autoConnect", false); // one attempt per start, no loop
    auto& model = m.start();
    ASSERT_TRUE(waitUntil([&] { return !den().id.empty(); })) << "not discovered\n" << m.dump();
    model.setConnection(QELConnection::network);

    model.connect(den());
    ASSERT_TRUE(waitUntil([&] { return streaming(); })) << m.dump();
    EXPECT_GE(codesTyped, 1);
    EXPECT_EQ(m.session().qelSecurity().kind(), QELSecurityState::Kind::encrypted);
    EXPECT_EQ(m.session().selectedReceiverID(), den().id);
    ASSERT_TRUE(waitUntil([&] { return model.phase().kind() == QELPhase::Kind::connected; })) << m.dump();

    // Paused after a disconnect: a wake does not resume, even with automatic connection on.
    model.disconnect(false);
    ASSERT_TRUE(waitUntil([&] { return !m.session().isConnected() && !m.session().isStreaming(); }));
    EXPECT_TRUE(model.connectionFlow().pausedUntilReplug);
    model.setAutoConnect(true);
    m.power->deliver(PowerEvents::Event::didWake);
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(m.linesWith("[qel] resuming automatic connection"), 0u);
    EXPECT_FALSE(m.session().isConnected());

    // A person's new choice streams again.
    model.setAutoConnect(false);
    model.connect(den());
    ASSERT_TRUE(waitUntil([&] { return streaming() && receiver->summary().connections >= 2; })) << m.dump();
    EXPECT_FALSE(model.connectionFlow().pausedUntilReplug);

    // The engine ends the connection by itself (no disconnect); a wake resumes it.
    m.session().stop(KGDisplaySenderStatusState(KGDisplaySenderStatusState::Case::stopped), false,
                     KGDisplaySenderSession::kReasonInternalStop);
    ASSERT_TRUE(waitUntil([&] { return !m.session().isConnected() && !m.session().isStreaming(); }));
    model.setAutoConnect(true);
    const uint64_t connections = receiver->summary().connections;
    m.power->deliver(PowerEvents::Event::didWake);
    ASSERT_TRUE(waitUntil([&] { return m.linesWith("[qel] resuming automatic connection after wake") == 1; }))
        << m.dump();
    EXPECT_TRUE(waitUntil([&] { return streaming() && receiver->summary().connections > connections; }))
        << m.dump();
}

// A receiver that falls silent over the network (its power or its Wi-Fi gone; here every packet it
// sends is dropped). A hiccup of a couple of seconds keeps the stream. A silence ends it within
// seconds as a lost link does: the display goes, the sound comes back here, the window says the
// receiver is no longer connected (it did not close its app), and Try Again streams once the
// receiver answers. (Without the automation's loop, whose next look could replace the failure
// before the window reads it.)
TEST_F(ModelEndToEnd, ASilentReceiverEndsTheStreamWithinSecondsWhileAHiccupKeepsIt) {
    m.f.defaults->setBool("qel.autoConnect", false);
    auto& model = m.start();
    ASSERT_TRUE(waitUntil([&] { return !den().id.empty(); })) << "not discovered\n" << m.dump();
    model.setConnection(QELConnection::network);
    model.connect(den());
    ASSERT_TRUE(waitUntil([&] { return streaming() && model.phase().kind() == QELPhase::Kind::connected; }))
        << m.dump();
    ASSERT_FALSE(displays->onlineDisplays().empty());
    const uint64_t connections = receiver->summary().connections;

    // A word sent during the hiccup waits in the connection and arrives after it, over the same
    // connection.
    const auto languageUpdates = [&] { return receiver->summary().controlsNamed("language update").size(); };
    const size_t updatesBefore = languageUpdates();
    {
        testkit::DroppedPackets hiccup(KGDisplaySenderSession::kReceiverPort);
        if (!hiccup.ok()) SKIP_MISSING_PART() << "nft cannot filter packets here";
        m.f.service().setLanguage(KGDisplaySenderLanguage::french);
        const auto back = std::chrono::steady_clock::now() + 2s;
        waitUntil([&] { return std::chrono::steady_clock::now() >= back; });
    }
    ASSERT_TRUE(waitUntil([&] { return languageUpdates() > updatesBefore; }, 20s))
        << receiver->summary().toJsonLine() << "\n"
        << m.session().statusText();
    EXPECT_EQ(receiver->summary().connections, connections);
    EXPECT_TRUE(m.session().isStreaming());
    EXPECT_EQ(model.phase().kind(), QELPhase::Kind::connected);

    testkit::DroppedPackets silence(KGDisplaySenderSession::kReceiverPort);
    ASSERT_TRUE(silence.ok());
    // The drop time and a little room for a loaded machine; the system's own is a quarter of an hour.
    ASSERT_TRUE(waitUntil([&] { return model.phase().kind() == QELPhase::Kind::interrupted; }, 20s))
        << m.session().statusText() << "\n"
        << m.dump();
    EXPECT_EQ(model.phase().reason(), QELReason::cableOrReceiverGone) << model.phase().logName();
    EXPECT_EQ(QELStrings(false).interruptedTitle(model.phase().reason()),
              "The receiver is no longer connected");
    EXPECT_EQ(m.session().statusState().kind(), KGDisplaySenderStatusState::Case::connectionClosed);
    EXPECT_EQ(m.session().statusState().first(), "Connection timed out");
    EXPECT_FALSE(m.session().isStreaming());
    EXPECT_FALSE(model.isRelayingSound());
    EXPECT_TRUE(waitUntil([&] { return displays->onlineDisplays().empty(); })) << m.dump();

    // The receiver answers again as after a restart, without the connection it held.
    silence.lift();
    ASSERT_TRUE(testkit::ss({"-K", "state", "established", "sport", "=", ":54321"}));
    model.connect(den());
    EXPECT_TRUE(waitUntil([&] { return streaming() && receiver->summary().connections > connections; }))
        << m.dump();
}

// A start at login on a busy GNOME, the receiver paired before: the compositor holds its names and
// answers only once the program's first questions went unanswered, so the screen counts as not
// readable and the automatic connection waits. Once the compositor answers, the program connects by
// itself, without a press.
TEST_F(ModelEndToEnd, AStartAtLoginWhileTheCompositorIsSilentConnectsOnceItAnswers) {
    CompositorStandIn compositor;
    if (!compositor.busUp()) SKIP_MISSING_PART() << "no dbus-daemon here";
    ASSERT_EQ(compositor.serve(), "");
    readScreenThrough(compositor);
    ASSERT_TRUE(waitUntil([&] { return compositor.heard(); }, 10s));

    // Paired and shown once, by a person's choice.
    m.f.defaults->setBool("qel.autoConnect", false);
    auto& model = m.start();
    ASSERT_TRUE(waitUntil([&] { return !den().id.empty(); })) << "not discovered\n" << m.dump();
    model.setConnection(QELConnection::network);
    model.connect(den());
    ASSERT_TRUE(waitUntil([&] { return streaming(); })) << m.dump();
    m.session().stop(KGDisplaySenderStatusState(KGDisplaySenderStatusState::Case::stopped), false,
                     KGDisplaySenderSession::kReasonInternalStop);
    ASSERT_TRUE(waitUntil([&] { return !m.session().isConnected() && !m.session().isStreaming(); }));
    const uint64_t connections = receiver->summary().connections;

    // The next start meets a compositor that holds its questions: silent past their bound.
    compositor.holdFromNow();
    model.setAutoConnect(true);
    ASSERT_TRUE(waitUntil([&] { return compositor.silent(); }, 20s));
    model.resumeAfterLaunch();
    ASSERT_TRUE(waitUntil([&] { return model.phase().kind() == QELPhase::Kind::needsPermission; }, 10s))
        << model.phase().logName();
    EXPECT_EQ(receiver->summary().connections, connections);

    // It answers later; nobody presses anything.
    compositor.answerFromNow();
    EXPECT_TRUE(waitUntil([&] { return streaming() && receiver->summary().connections > connections; }))
        << m.dump();
    ASSERT_TRUE(waitUntil([&] { return model.phase().kind() == QELPhase::Kind::connected; })) << m.dump();

    // Busy again while the loop redials: the capture's start finds the screen not readable and
    // suspends the loop; the compositor's later answer resumes it.
    compositor.holdFromNow();
    ASSERT_TRUE(waitUntil([&] { return compositor.silent(); }, 20s));
    const uint64_t before = receiver->summary().connections;
    m.session().stop(KGDisplaySenderStatusState(KGDisplaySenderStatusState::Case::stopped), false,
                     KGDisplaySenderSession::kReasonInternalStop);
    ASSERT_TRUE(waitUntil([&] { return m.linesWith("automatic reconnect suspended") > 0; }, 30s)) << m.dump();
    ASSERT_TRUE(waitUntil([&] { return !m.f.service().neighbours().continuousConnectLoopRunning(); }, 10s));
    testkit::ModelFixture::turn();
    compositor.answerFromNow();
    EXPECT_TRUE(waitUntil([&] { return streaming() && receiver->summary().connections > before + 1; }))
        << m.dump();
}

// Connected on GNOME with automatic connection on, the person chooses Disconnect in the menu. The
// compositor then falls silent and answers again: the screen is readable again, which resumes an
// automatic connection that waited for it, but not one the person ended. Nothing dials the receiver.
TEST_F(ModelEndToEnd, APersonsDisconnectHoldsWhenTheCompositorFallsSilentAndAnswersAgain) {
    CompositorStandIn compositor;
    if (!compositor.busUp()) SKIP_MISSING_PART() << "no dbus-daemon here";
    ASSERT_EQ(compositor.serve(), "");
    readScreenThrough(compositor);
    ASSERT_TRUE(waitUntil([&] { return compositor.heard(); }, 10s));

    auto& model = m.start();
    ASSERT_TRUE(model.autoConnect());
    ASSERT_TRUE(waitUntil([&] { return !den().id.empty(); })) << "not discovered\n" << m.dump();
    model.setConnection(QELConnection::network);
    model.connect(den());
    ASSERT_TRUE(waitUntil([&] { return streaming() && model.phase().kind() == QELPhase::Kind::connected; }))
        << m.dump();

    ASSERT_NO_FATAL_FAILURE(chooseInTray(model, "disconnect"));
    ASSERT_TRUE(waitUntil([&] {
        return !m.session().isConnected() && !m.session().isStreaming() &&
               !m.f.service().neighbours().continuousConnectLoopRunning();
    })) << m.dump();
    const uint64_t hellos = receiver->summary().hellos;

    // Silent past the bound, and the model sees the screen unreadable.
    compositor.holdFromNow();
    ASSERT_TRUE(waitUntil([&] { return compositor.silent(); }, 20s));
    ASSERT_TRUE(waitUntil([&] { return model.phase().kind() == QELPhase::Kind::needsPermission; }, 10s))
        << model.phase().logName();

    ASSERT_NO_FATAL_FAILURE(answerAndDialNothing(compositor, hellos));
    EXPECT_EQ(m.linesWith("[qel] resuming automatic connection"), 0u) << m.dump();
}

// Automatic connection off, the person chooses Use as Display just as GNOME's compositor stops: the
// capture's start goes unanswered, and the window says the program asks again by itself and goes on
// once the compositor answers. Once it answers, the program connects again with no press, and no
// page says to log out for a compositor that answers.
TEST_F(ModelEndToEnd, APersonsChoiceWhileTheCompositorIsSilentGoesOnOnceItAnswers) {
    CompositorStandIn compositor;
    if (!compositor.busUp()) SKIP_MISSING_PART() << "no dbus-daemon here";
    ASSERT_NO_FATAL_FAILURE(chooseWhileTheCompositorStops(compositor));
    ASSERT_NO_FATAL_FAILURE(waitForTheSilentPage(compositor));
    ASSERT_NO_FATAL_FAILURE(answerAndGoOnOnce(compositor));
}

// The console's Connect is a person's start as much as the main window's: carried on at the
// answer, whether the compositor stopped as it started or had already been judged silent (then the
// capture's start is refused at once, for the same cause).
TEST_F(ModelEndToEnd, TheConsolesConnectWhileTheCompositorStopsGoesOnOnceItAnswers) {
    CompositorStandIn compositor;
    if (!compositor.busUp()) SKIP_MISSING_PART() << "no dbus-daemon here";
    ASSERT_NO_FATAL_FAILURE(chooseWhileTheCompositorStops(compositor, Road::console));
    ASSERT_NO_FATAL_FAILURE(waitForTheSilentPage(compositor));
    ASSERT_NO_FATAL_FAILURE(answerAndGoOnOnce(compositor));
}

TEST_F(ModelEndToEnd, TheConsolesConnectOnceTheCompositorIsJudgedSilentGoesOnOnceItAnswers) {
    CompositorStandIn compositor;
    if (!compositor.busUp()) SKIP_MISSING_PART() << "no dbus-daemon here";
    ASSERT_NO_FATAL_FAILURE(chooseWhileTheCompositorStops(compositor, Road::console, true));
    ASSERT_NO_FATAL_FAILURE(waitForTheSilentPage(compositor));
    EXPECT_EQ(compositor.sessionsAskedFor(), 0) << "judged silent, the capture's start asks nothing";
    ASSERT_NO_FATAL_FAILURE(answerAndGoOnOnce(compositor));
}

// The desktop entry's Disconnect (the intent) while the silent page shows ends the start the page
// promised to carry on, which the menus offer to cancel meanwhile: once the compositor answers,
// nothing dials the receiver.
TEST_F(ModelEndToEnd, TheIntentsDisconnectDuringTheSilenceEndsTheStart) {
    CompositorStandIn compositor;
    if (!compositor.busUp()) SKIP_MISSING_PART() << "no dbus-daemon here";
    ASSERT_NO_FATAL_FAILURE(chooseWhileTheCompositorStops(compositor));
    ASSERT_NO_FATAL_FAILURE(waitForTheSilentPage(compositor));
    auto& model = *m.model;
    EXPECT_TRUE(QELStatusMenuShape::of(model, std::nullopt).canDisconnect) << "no Cancel in the menus";

    model.disconnectForShortcut();
    const uint64_t hellos = receiver->summary().hellos;
    const size_t mark = m.log->all().size();
    ASSERT_NO_FATAL_FAILURE(answerAndDialNothing(compositor, hellos));
    EXPECT_EQ(linesSince(mark, "connecting once more"), 0u) << m.dump();
    EXPECT_EQ(linesSince(mark, "connect: dialing"), 0u) << m.dump();
}

// The same choice, cancelled in the tray while the compositor keeps the capture's question: once it
// answers, nothing dials the receiver.
TEST_F(ModelEndToEnd, AChoiceCancelledWhileTheCompositorIsSilentStaysCancelledOnceItAnswers) {
    CompositorStandIn compositor;
    if (!compositor.busUp()) SKIP_MISSING_PART() << "no dbus-daemon here";
    ASSERT_NO_FATAL_FAILURE(chooseWhileTheCompositorStops(compositor));
    auto& model = *m.model;

    ASSERT_NO_FATAL_FAILURE(chooseInTray(model, "cancel"));
    ASSERT_TRUE(waitUntil([&] { return !m.session().isConnected() && !m.session().isStreaming(); }))
        << m.dump();
    ASSERT_TRUE(waitUntil(
        [&] {
            return compositor.silent() &&
                   model.phase() == QELPhase::needsPermission(QELFailureCause::compositorSilent);
        },
        30s))
        << model.phase().logName();
    const uint64_t hellos = receiver->summary().hellos;
    const size_t mark = m.log->all().size();

    ASSERT_NO_FATAL_FAILURE(answerAndDialNothing(compositor, hellos));
    EXPECT_EQ(linesSince(mark, "connecting once more"), 0u) << m.dump();
    EXPECT_EQ(linesSince(mark, "connect: dialing"), 0u) << m.dump();
}

} // namespace
} // namespace lumivane

// libx265 keeps a few frame-filter buffers past encoder close; that is its leak, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libx265.so\n";
}
