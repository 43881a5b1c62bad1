// GNOME's compositor stops answering around a start, and a person stops it meanwhile: whatever would
// have dialled the receiver once the compositor answers again (a start it left unanswered, made
// before or after the program judged it silent, a start still dialling, automatic connection's
// own) is offered Cancel in the menus and Stop All in the console, and a person's stop by any road
// (the desktop entry's Disconnect, the menu's Cancel, `--disconnect`, the console's Stop All) ends
// it: no display greeting reaches the receiver through the answer. Without a stop, the program
// connects exactly once at the answer.
#include "ModelEndToEndFixture.h"

#include "service/KGSenderAutomation.h"
#include "testing/DroppedPackets.h"

#include <gtest/gtest.h>

#include <ostream>

namespace lumivane {
namespace {

using namespace std::chrono_literals;

enum class Start { beforeTheJudgement, afterTheJudgement, stillDialling, automaticAtLaunch };
enum class Stop { none, intent, menusCancel, disconnectLink, consolesStopAll };

struct Row {
    bool autoConnect;
    Start start;
    Stop stop;
};

std::string describe(const Row& r) {
    static const char* starts[] = {"BeforeTheJudgement", "AfterTheJudgement", "StillDialling",
                                   "AutomaticAtLaunch"};
    static const char* stops[] = {"NoStop", "TheIntentsDisconnect", "TheMenusCancel", "DisconnectLink",
                                  "TheConsolesStopAll"};
    return std::string(r.autoConnect ? "AutoOn" : "AutoOff") + "_" + starts[static_cast<int>(r.start)] + "_" +
           stops[static_cast<int>(r.stop)];
}

std::string nameOf(const ::testing::TestParamInfo<Row>& info) {
    return describe(info.param);
}

// GoogleTest prints a row it has no printer for as its bytes, padding and all, which differ between
// builds.
void PrintTo(const Row& row, std::ostream* out) {
    *out << describe(row);
}

std::vector<Row> rows() {
    std::vector<Row> all;
    for (const bool autoConnect : {false, true})
        for (const Start start : {Start::beforeTheJudgement, Start::afterTheJudgement, Start::stillDialling,
                                  Start::automaticAtLaunch})
            for (const Stop stop :
                 {Stop::none, Stop::intent, Stop::menusCancel, Stop::disconnectLink, Stop::consolesStopAll})
                // Without automatic connection nothing starts by itself at launch.
                if (autoConnect || start != Start::automaticAtLaunch)
                    all.push_back({autoConnect, start, stop});
    return all;
}

class ModelSilence : public testkit::ModelEndToEndFixture, public ::testing::WithParamInterface<Row> {
protected:
    // Paired and shown once, by a person's choice, then ended by the program (no person's stop):
    // automatic connection has a receiver to go back to.
    void pairAndShowOnce(testkit::CompositorStandIn& compositor) {
        auto& model = *m.model;
        compositor.answerFromNow();
        model.connect(den());
        ASSERT_TRUE(waitUntil([&] { return streaming(); })) << m.dump();
        m.session().stop(KGDisplaySenderStatusState(KGDisplaySenderStatusState::Case::stopped), false,
                         KGDisplaySenderSession::kReasonInternalStop);
        ASSERT_TRUE(waitUntil([&] { return !m.session().isConnected() && !m.session().isStreaming(); }));
    }
    void judgedSilent(testkit::CompositorStandIn& compositor) {
        compositor.holdFromNow();
        ASSERT_TRUE(waitUntil([&] { return compositor.silent(); }, 20s));
        ASSERT_TRUE(waitUntil(
            [&] { return m.model->phase() == QELPhase::needsPermission(QELFailureCause::compositorSilent); },
            10s))
            << m.model->phase().logName();
    }
    void stopAsAPerson(Stop stop) {
        auto& model = *m.model;
        switch (stop) {
        case Stop::none:
            break;
        case Stop::intent:
            model.disconnectForShortcut();
            break;
        case Stop::menusCancel:
            chooseInTray(model, "cancel");
            break;
        case Stop::disconnectLink:
            m.f.service().automation().qelHandle(std::string("lumivane://disconnect"), false);
            break;
        case Stop::consolesStopAll:
            if (!console) console = std::make_unique<KGConsoleModel>(m.f.service());
            ASSERT_TRUE(waitUntil([&] { return console->overview().stopAllOffered(); }, 10s))
                << "Stop All cannot be pressed\n"
                << m.dump();
            console->stopAll();
            break;
        }
        testkit::ModelFixture::turn();
    }
};

TEST_P(ModelSilence, APersonsStopEndsWhatWouldDialOnceTheCompositorAnswers) {
    const Row row = GetParam();
    testkit::CompositorStandIn compositor;
    if (!compositor.busUp()) SKIP_MISSING_PART() << "no dbus-daemon here";
    ASSERT_EQ(compositor.serve(), "");
    readScreenThrough(compositor);
    ASSERT_TRUE(waitUntil([&] { return compositor.heard(); }, 10s));
    cast = testkit::CastAskingCapture::install(compositor.address());
    // The capture of GNOME's own desktop beside the new display, not a display stream alone.
    captureDefaults->setBool(KGSessionDisplayCapture::kDirectCaptureKey, false);
    m.f.defaults->setBool("qel.autoConnect", false);
    auto& model = m.start();
    ASSERT_TRUE(waitUntil([&] { return !den().id.empty(); })) << "not discovered\n" << m.dump();
    model.setConnection(QELConnection::network);
    if (row.autoConnect) {
        ASSERT_NO_FATAL_FAILURE(pairAndShowOnce(compositor));
    }
    model.setAutoConnect(row.autoConnect);

    std::unique_ptr<testkit::DroppedPackets> held;
    switch (row.start) {
    case Start::beforeTheJudgement:
        // Pressed while the compositor still counts as answering. (On a busy machine its judgement
        // may come before the capture's own question.)
        compositor.holdFromNow();
        ASSERT_TRUE(compositor.heard());
        model.connect(den());
        ASSERT_NO_FATAL_FAILURE(waitForTheSilentPage(compositor));
        break;
    case Start::afterTheJudgement:
        ASSERT_NO_FATAL_FAILURE(judgedSilent(compositor));
        model.connect(den());
        ASSERT_NO_FATAL_FAILURE(waitForTheSilentPage(compositor));
        break;
    case Start::stillDialling:
        ASSERT_NO_FATAL_FAILURE(judgedSilent(compositor));
        // The receiver's answers are lost on the way: the dial waits.
        held = std::make_unique<testkit::DroppedPackets>(KGDisplaySenderSession::kReceiverPort);
        if (!held->ok()) {
            SKIP_MISSING_PART() << "nft cannot filter packets here";
        }
        model.connect(den());
        ASSERT_TRUE(waitUntil([&] { return m.session().connection() && !m.session().isConnected(); }, 20s))
            << m.dump();
        break;
    case Start::automaticAtLaunch:
        ASSERT_NO_FATAL_FAILURE(judgedSilent(compositor));
        // It waits for the screen: nothing dials before the compositor answers.
        model.resumeAfterLaunch();
        break;
    }
    ASSERT_EQ(model.phase().kind(), QELPhase::Kind::needsPermission) << model.phase().logName();
    EXPECT_TRUE(QELStatusMenuShape::of(model, std::nullopt).canDisconnect) << "no Cancel in the menus";
    EXPECT_FALSE(QELStatusMenuShape::of(model, std::nullopt).disconnectEndsPicture);
    ASSERT_TRUE(waitUntil([&] { return model.goesOnOnceReadable(); }, 10s))
        << "the page says nothing goes on";

    ASSERT_NO_FATAL_FAILURE(stopAsAPerson(row.stop));
    if (held) {
        held->lift();
        // Unstopped, the held dial gets through and its capture is refused for the silence.
        if (row.stop == Stop::none) {
            ASSERT_NO_FATAL_FAILURE(waitForTheSilentPage(compositor));
        }
    }
    const uint64_t hellos = receiver->summary().hellos;
    const size_t mark = m.log->all().size();
    if (row.stop == Stop::none) {
        compositor.answerFromNow();
        EXPECT_TRUE(waitUntil([&] { return streaming() && receiver->summary().hellos > hellos; }))
            << m.dump();
        EXPECT_TRUE(waitUntil([&] { return model.phase().kind() == QELPhase::Kind::connected; }, 30s))
            << model.phase().logName();
        // Once: one dial since the answer.
        EXPECT_EQ(linesSince(mark, "connect: dialing"), 1u) << m.dump();
        return;
    }
    ASSERT_TRUE(waitUntil([&] { return !model.goesOnOnceReadable(); }, 10s))
        << "the page still says the program goes on\n"
        << m.dump();
    EXPECT_FALSE(QELStatusMenuShape::of(model, std::nullopt).canDisconnect) << "Cancel still offered";
    EXPECT_TRUE(model.connectionFlow().pausedUntilReplug);
    ASSERT_NO_FATAL_FAILURE(answerAndDialNothing(compositor, hellos));
    EXPECT_EQ(linesSince(mark, "connecting once more"), 0u) << m.dump();
    EXPECT_EQ(linesSince(mark, "[qel] resuming automatic connection"), 0u) << m.dump();
    EXPECT_EQ(linesSince(mark, "connect: dialing"), 0u) << m.dump();
}

INSTANTIATE_TEST_SUITE_P(Silence, ModelSilence, ::testing::ValuesIn(rows()), nameOf);

} // namespace
} // namespace lumivane

// libx265 keeps a few frame-filter buffers past encoder close; that is its leak, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libx265.so\n";
}
