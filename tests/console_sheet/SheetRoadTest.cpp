// The sheet over a session that really connects to the test receiver on loopback: the connection
// controls lock and unlock with it, and the cable test run from the sheet's button shows its rate.
#include "SheetTestKit.h"
#include "TestReceiver.h"
#include "platform/sim/RecordingEventSystem.h"
#include "platform/sim/SimPowerEvents.h"
#include "secure/qel_secure.h"
#include "session/KGSessionInputSoundHooks.h"
#include "testing/EventLoop.h"
#include "testing/PrivateNetwork.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace lumivane;
using namespace lumivane::sheettest;

namespace {

class SheetRoad : public SheetFixture {
protected:
    void SetUp() override {
        SheetFixture::SetUp();
        ASSERT_EQ(qel_sec_global_init(), 0);
        testreceiver::TestReceiverOptions options;
        options.port = testkit::hasPrivateNetwork() ? KGDisplaySenderSession::kReceiverPort : 0;
        options.decodeVideo = false;
        receiver = std::make_unique<testreceiver::TestReceiver>(options);
        std::string error;
        auto bound = receiver->start(&error);
        ASSERT_TRUE(bound) << error;
        f.sessionEnvironment.receiverPort = *bound;
        // The cable test times real sends.
        f.sessionEnvironment.clock = &Clock::system();
        f.sessionEnvironment.powerEvents = std::make_shared<SimPowerEvents>();
        // The session's media without a display: enough for the cable test.
        f.installSessionMedia = [events = events](KGDisplaySenderSession& session) {
            KGCableTest::Options small;
            small.packets = 40;
            KGSessionInputSoundHooks::install(session, nullptr, events)->setCableTestOptions(small);
        };
        f.neighbours->networkLink = true;
        f.neighbours->interfaces.push_back({"lo", "127.0.0.1", KGTransportKind::networkLink});
    }
    void TearDown() override {
        SheetFixture::TearDown();
        if (receiver) receiver->stop();
    }
    void aimAtReceiver() {
        session().setTransportKind(KGTransportKind::networkLink);
        session().setLocalInterfaceIP("127.0.0.1");
        session().setReceiverIP("127.0.0.1");
    }
    // Answers the receiver's pairing code whenever the session asks for it.
    bool pairUntil(const std::function<bool()>& done) {
        return testkit::spinUntil([&] {
            if (session().qelSecurity().kind() == QELSecurityState::Kind::needsCode &&
                !receiver->offeredCode().empty())
                session().qelSubmitPairingCode(receiver->offeredCode());
            return done();
        });
    }

    std::shared_ptr<RecordingEventSystem> events = std::make_shared<RecordingEventSystem>();
    std::unique_ptr<testreceiver::TestReceiver> receiver;
};

} // namespace

TEST_F(SheetRoad, TheConnectionControlsLockWhileTheSessionIsConnected) {
    aimAtReceiver();
    open();
    ASSERT_TRUE(find<QWidget>("receiverAddress")->isEnabled());
    session().connect();
    ASSERT_TRUE(pairUntil([&] { return session().isConnected(); }));
    for (const char* name :
         {"transport", "localInterface", "discoveredReceiver", "receiverAddress", "cableTest"})
        EXPECT_FALSE(find<QWidget>(name)->isEnabled()) << name;
    session().stop(false);
    ASSERT_TRUE(testkit::spinUntil([&] { return !session().isConnected(); }));
    for (const char* name :
         {"transport", "localInterface", "discoveredReceiver", "receiverAddress", "cableTest"})
        EXPECT_TRUE(find<QWidget>(name)->isEnabled()) << name;
}

TEST_F(SheetRoad, ACableTestFromTheSheetShowsTheMeasuredRate) {
    aimAtReceiver();
    open();
    QTest::mouseClick(find<QPushButton>("cableTest"), Qt::LeftButton);
    EXPECT_TRUE(session().isCableTesting());
    ASSERT_TRUE(pairUntil([&] { return !session().isCableTesting(); }));
    ASSERT_TRUE(session().cableTestResult()) << session().statusText();
    const QString rate = find<QLabel>("cableRate")->text();
    EXPECT_TRUE(QRegularExpression(R"(^\d+\.\d\d Gbit/s$)").match(rate).hasMatch()) << rate.toStdString();
    EXPECT_TRUE(find<QPushButton>("cableTest")->isEnabled()) << "the test's connection has ended";
}

TEST_F(SheetRoad, AWheelNotchOverAPickerChangesNothingUnlessThePickerHasTheFocus) {
    f.neighbours->receivers = {SheetFixture::receiver("R1", "Desk", "10.0.0.9")};
    aimAtReceiver();
    session().setTransportKind(KGTransportKind::thunderboltBridge);
    open();
    sheet->show();
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    // What a wheel notch must not touch: the session's choices, and no connection starts.
    auto choices = [&] {
        return std::string(rawValue(session().transportKind())) + "|" + session().localInterfaceIP() + "|" +
               session().selectedReceiverID() + "|" + std::string(rawValue(session().codecPreference())) +
               "|" + std::string(rawValue(session().inputGestureMode())) + "|" +
               std::to_string(session().isConnected());
    };
    auto unfocusedNotchChangesNothing = [&](const char* name) {
        SCOPED_TRACE(name);
        auto* picker = find<QComboBox>(name);
        ASSERT_TRUE(picker);
        ASSERT_TRUE(picker->isEnabled());
        ASSERT_GE(picker->count(), 2);
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        ASSERT_FALSE(picker->hasFocus());
        const int index = picker->currentIndex();
        const std::string before = choices();
        for (int notches : {-1, +1, -1})
            EXPECT_FALSE(testkit::turnWheel(*picker, notches)) << "the sheet scrolls instead";
        testkit::ServiceFixture::turn();
        EXPECT_EQ(picker->currentIndex(), index);
        EXPECT_EQ(choices(), before);
        EXPECT_FALSE(picker->hasFocus()) << "the wheel gives no focus";
    };
    auto focusedNotchChooses = [&](const char* name) {
        SCOPED_TRACE(name);
        auto* picker = find<QComboBox>(name);
        picker->setFocus();
        ASSERT_TRUE(picker->hasFocus());
        const std::string before = choices();
        const int index = picker->currentIndex();
        EXPECT_TRUE(testkit::turnWheel(*picker, index + 1 < picker->count() ? -1 : +1));
        EXPECT_NE(picker->currentIndex(), index);
        EXPECT_NE(choices(), before);
    };
    for (const char* name : {"transport", "localInterface", "discoveredReceiver", "codec"})
        unfocusedNotchChangesNothing(name);
    focusedNotchChooses("codec");

    // The gesture is chosen while connected and in control.
    aimAtReceiver();
    session().connect();
    ASSERT_TRUE(pairUntil([&] { return session().isConnected(); }));
    service().setInputControlRole(KGInputControlRole::senderMaster, session());
    unfocusedNotchChangesNothing("gestureMode");
    focusedNotchChooses("gestureMode");
    session().stop(false);
    ASSERT_TRUE(testkit::spinUntil([&] { return !session().isConnected(); }));
}
