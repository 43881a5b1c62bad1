// A capture that ended for a reason the person can act on, from the session's record of it to the
// main window and the tray's status line, in the person's language, and held through the
// automation's retries.
#include "ModelReceivers.h"
#include "ModelTestKit.h"

#include "platform/CaptureRefusal.h"
#include "testing/GuiTestKit.h"
#include "testing/ReducedMotion.h"
#include "ui/main/QELMainView.h"
#include "ui/main/QELPhasePage.h"

#include <gtest/gtest.h>

namespace lumivane {
namespace {

using testkit::listedReceiver;
using testkit::ModelFixture;
using S = KGDisplaySenderStatusState;
using C = QELFailureCause;

class ModelCaptureCause : public ::testing::Test {
protected:
    void SetUp() override { testkit::setReducedMotion(true); }
    void TearDown() override { testkit::setReducedMotion(false); }

    QELSenderModel& start(ModelFixture& m) {
        m.f.neighbours->receivers = {listedReceiver("A", 5120)};
        auto& model = m.start();
        m.session().setSelectedReceiverID("receiver:A");
        return model;
    }
    static QStringList shown(ModelFixture& m, QELMainView& view) {
        m.model->refresh();
        ModelFixture::turn();
        return testkit::visibleTexts(*view.phaseView());
    }
};

TEST_F(ModelCaptureCause, ARefusalInTheDesktopsDialogShowsInTheMainWindowInEitherLanguage) {
    const struct {
        bool zh;
        QString title;
        QString hint;
        QString tryAgain;
        std::string status;
    } languages[] = {
        {false, "Screen sharing was not allowed",
         "The desktop did not allow this computer’s screen to be shared. Choose Try Again, then allow "
         "sharing when the desktop asks.",
         "Try Again", "Screen sharing was not allowed"},
        {true, "屏幕共享未获允许", "桌面不允许共享本机屏幕。点「重试」，桌面询问时选择允许共享。", "重试",
         "屏幕共享未获允许"},
    };
    for (const auto& l : languages) {
        ModelFixture m;
        auto& model = start(m);
        QELMainView view(model, QELStrings(l.zh), QELMainActions::forModel(model));
        view.show();
        // As the capture's end leaves it: the status in the session's words, the desktop's sentence kept.
        m.session().setCaptureFailure(S::captureDesktopError("The desktop did not allow it"),
                                      std::string(kCaptureNotAllowed) + ": it closed the session");
        const QStringList texts = shown(m, view);
        ASSERT_EQ(model.phase().kind(), QELPhase::Kind::interrupted);
        EXPECT_EQ(model.phase().cause(), C::shareNotAllowed);
        EXPECT_TRUE(texts.contains(l.title)) << texts.join("|").toStdString();
        EXPECT_TRUE(texts.contains(l.hint)) << texts.join("|").toStdString();
        EXPECT_TRUE(texts.contains(l.tryAgain)) << texts.join("|").toStdString();
        EXPECT_EQ(QELStrings(l.zh).status(model.phase()), l.status);
    }
}

TEST_F(ModelCaptureCause, PipeWireGoneIsHeldWhileRetryingAndAnotherFailureShowsTheGeneralText) {
    ModelFixture m;
    auto& model = start(m);
    m.f.neighbours->loopRunning = true;
    QELMainView view(model, QELStrings(false), QELMainActions::forModel(model));
    view.show();
    const QString gone = "PipeWire, which carries this computer’s screen, stopped. It connects again once "
                         "PipeWire runs.";

    m.session().setCaptureFailure(S::captureError("PipeWire failed"),
                                  std::string(kCapturePipeWireFailed) + ": connection error");
    QStringList texts = shown(m, view);
    EXPECT_EQ(model.phase().cause(), C::pipeWireGone);
    EXPECT_TRUE(texts.contains("Screen sharing stopped working")) << texts.join("|").toStdString();
    EXPECT_TRUE(texts.contains(gone)) << texts.join("|").toStdString();
    EXPECT_TRUE(texts.contains("Trying again…")) << texts.join("|").toStdString();

    // The automation dials again: the cause stays with the held failure.
    m.session().setStatus(S::connecting("127.0.0.1"));
    texts = shown(m, view);
    EXPECT_EQ(model.phase(), QELPhase::interrupted(model.phase().receiver(), QELReason::captureFailed, true,
                                                   C::pipeWireGone));
    EXPECT_TRUE(texts.contains(gone)) << texts.join("|").toStdString();

    // A capture failure the session records no cause for shows the general advice.
    m.session().setStatus(S(S::Case::noFirstFrame));
    texts = shown(m, view);
    EXPECT_EQ(model.phase().cause(), C::none);
    EXPECT_TRUE(texts.contains("The picture did not start")) << texts.join("|").toStdString();
    EXPECT_FALSE(texts.contains(gone));
}

} // namespace
} // namespace lumivane
