// The pairing view: typing, pasting, submitting once, the new-code flow, the lock countdown,
// refusals and the receiver that cannot encrypt.
#include "UiTestKit.h"
#include "testing/ReducedMotion.h"
#include "ui/main/QELMainView.h"
#include "ui/main/QELPairingView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace lumivane {
namespace {

using S = QELSecurityState;
using Clock = std::chrono::system_clock;

struct Pairing : ::testing::Test {
    QELSenderModel model{QELSenderModel::Preview{}};
    testkit::PressLog log;
    Clock::time_point now = Clock::time_point(std::chrono::seconds(1'000'000));
    std::unique_ptr<QELMainView> view;

    void SetUp() override { testkit::setReducedMotion(true); }
    void TearDown() override { testkit::setReducedMotion(false); }

    QELPairingView& at(S state, std::optional<QELCodeNote> note = {},
                       std::optional<Clock::time_point> lockEnd = {},
                       std::optional<QELReceiver> receiver = {}) {
        QELSenderModel::Preview preview;
        preview.phase = QELPhase::security(std::move(receiver), state);
        preview.codeNote = note;
        preview.lockEnd = lockEnd;
        model.showPreview(preview);
        if (!view)
            view = std::make_unique<QELMainView>(model, QELStrings(false), log.actions(),
                                                 [this] { return now; });
        auto* pairing = qobject_cast<QELPairingView*>(view->phaseView());
        EXPECT_NE(pairing, nullptr);
        return *pairing;
    }
    QPushButton* button(const char* name) {
        return testkit::shownChild<QPushButton>(*view->phaseView(), name);
    }
    QString shown() { return testkit::visibleTexts(*view->phaseView()).join("|"); }
};

TEST_F(Pairing, TypedDigitsAreCleanedAndTheSixthSubmitsOnce) {
    auto& pairing = at(S::needsCode(30, false));
    QTest::keyClicks(&pairing.field(), "12 3-4x");
    EXPECT_EQ(pairing.field().text(), "1234");
    EXPECT_FALSE(button("pair")->isEnabled());
    QTest::keyClicks(&pairing.field(), "56");
    EXPECT_EQ(log.calls, std::vector<std::string>{"submitCode:123456"});
    EXPECT_EQ(pairing.field().text(), "");
    // Until the code entry shows again, nothing more is sent.
    QTest::keyClicks(&pairing.field(), "654321");
    QTest::keyClick(&pairing.field(), Qt::Key_Return);
    EXPECT_EQ(log.calls.size(), 1u);
}

TEST_F(Pairing, FullWidthAndPastedCodesSubmitAsAsciiDigits) {
    auto& pairing = at(S::needsCode(30, false));
    pairing.field().setText(QString::fromUtf8("１２３４５６"));
    EXPECT_EQ(log.calls, std::vector<std::string>{"submitCode:123456"});
    view.reset();
    log.calls.clear();
    auto& fresh = at(S::needsCode(30, false));
    QGuiApplication::clipboard()->setText("1234567");
    fresh.field().paste();
    EXPECT_EQ(log.calls, std::vector<std::string>{"submitCode:123456"});
}

TEST_F(Pairing, ANewCodeEntryEmptiesTheFieldAndAcceptsAgain) {
    auto& pairing = at(S::needsCode(30, false));
    QTest::keyClicks(&pairing.field(), "111111");
    at(S::checkingCode());
    EXPECT_EQ(pairing.screen(), "checking");
    EXPECT_TRUE(shown().contains("Checking the code…"));
    at(S::wrongCode());
    EXPECT_TRUE(shown().contains("That code didn’t match.|Asking your receiver for a new code…"));
    at(S::needsCode(30, false), QELCodeNote::wrong);
    EXPECT_TRUE(shown().contains("That code didn’t match. Your receiver is showing a new one."));
    EXPECT_EQ(pairing.field().text(), "");
    EXPECT_FALSE(pairing.sent());
    QTest::keyClicks(&pairing.field(), "222222");
    EXPECT_EQ(log.calls, (std::vector<std::string>{"submitCode:111111", "submitCode:222222"}));
    // A new note while the entry stays is a new appearance too.
    at(S::needsCode(30, false), QELCodeNote::expired);
    QTest::keyClicks(&pairing.field(), "333333");
    EXPECT_EQ(log.calls.back(), "submitCode:333333");
}

TEST_F(Pairing, IdentityMessageIsANoteAndTheWrongCodeMessageWins) {
    at(S::needsCode(30, true));
    EXPECT_TRUE(shown().contains("identity has changed"));
    EXPECT_NE(testkit::shownChild(*view->phaseView(), "note"), nullptr);
    at(S::needsCode(30, true), QELCodeNote::wrong);
    EXPECT_FALSE(shown().contains("identity has changed"));
    EXPECT_TRUE(shown().contains("That code didn’t match."));
}

TEST_F(Pairing, LockCountdownNeverDropsBelowOne) {
    using std::chrono::milliseconds;
    const struct {
        std::optional<milliseconds> endIn;
        const char* text;
    } cases[] = {
        {std::nullopt, "Try again in 30 seconds."},
        {milliseconds(200), "Try again in 1 second."},
        {milliseconds(61'500), "Try again in 62 seconds."},
        {milliseconds(-5'000), "Try again in 1 second."},
    };
    for (const auto& c : cases) {
        view.reset();
        std::optional<Clock::time_point> end;
        if (c.endIn) end = now + *c.endIn;
        at(S::locked(30), std::nullopt, end);
        EXPECT_TRUE(shown().contains(c.text)) << shown().toStdString();
    }
    // Each second redraws from the clock.
    view.reset();
    at(S::locked(30), std::nullopt, now + std::chrono::seconds(10));
    now += std::chrono::seconds(4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown().contains("in 6 seconds."); }, 5000));
}

TEST_F(Pairing, RefusalsOfferSettingsOrTryAgain) {
    at(S::refused(QELSecurityRefusal::unencryptedNotAllowed));
    EXPECT_EQ(button("tryAgain"), nullptr);
    QTest::mouseClick(button("settings"), Qt::LeftButton);
    at(S::refused(QELSecurityRefusal::protocolError));
    EXPECT_EQ(button("settings"), nullptr);
    QTest::mouseClick(button("tryAgain"), Qt::LeftButton);
    QTest::mouseClick(button("cancel"), Qt::LeftButton);
    EXPECT_EQ(log.calls,
              (std::vector<std::string>{"showAdvancedSettings:false", "retrySecurely", "disconnect:true"}));
}

TEST_F(Pairing, LegacyReceiverHasThreeForms) {
    QELReceiver ours = testkit::receiver("Desk");
    ours.runsQEL = true;
    at(S::legacyReceiver(true), {}, {}, ours);
    EXPECT_TRUE(shown().startsWith("Could not connect securely"));
    QTest::mouseClick(button("forget"), Qt::LeftButton);
    at(S::legacyReceiver(false), {}, {}, ours);
    EXPECT_TRUE(shown().startsWith("Update the receiver app"));
    EXPECT_TRUE(shown().contains("Connect Anyway (Unencrypted)"));
    at(S::legacyReceiver(false));
    EXPECT_TRUE(shown().startsWith("Connect without encryption?"));
    QTest::mouseClick(button("connectAnyway"), Qt::LeftButton);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"forgetThisIMac", "connectUnencrypted"}));
}

TEST_F(Pairing, SessionStatesWithoutAQuestionShowNothing) {
    for (const S& state : {S::none(), S::negotiating(), S::encrypted("Desk"), S::unencrypted()}) {
        auto& pairing = at(state);
        EXPECT_EQ(pairing.screen(), "empty");
        EXPECT_TRUE(shown().isEmpty());
    }
}

TEST_F(Pairing, ReturnPairsAndEscapeCancels) {
    auto& pairing = at(S::needsCode(30, false));
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // Five digits and Return: not six, nothing sent.
    QTest::keyClicks(&pairing.field(), "12345");
    QTest::keyClick(&pairing.field(), Qt::Key_Return);
    QTest::keyClick(&pairing.field(), Qt::Key_Escape);
    EXPECT_EQ(log.calls, std::vector<std::string>{"disconnect:true"});
    at(S::refused(QELSecurityRefusal::version));
    QTest::keyClick(button("cancel"), Qt::Key_Return);
    EXPECT_EQ(log.calls.back(), "retrySecurely");
}

} // namespace
} // namespace lumivane
