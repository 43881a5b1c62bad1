// The connected view over a live model on a real X server: whether this computer takes the
// receiver's input is the X server's XTEST, which the view reads on every refresh. The pictures
// land in the shots folder as <lang>-main-connected-input-{taken,refused}-x11.png.
#include "ModelReceivers.h"
#include "ModelTestKit.h"
#include "model/QELTexts.h"
#include "platform/linux/X11Permissions.h"
#include "platform/linux/XDisplayAccess.h"
#include "testing/EventLoop.h"
#include "testing/GuiTestKit.h"
#include "testing/ReducedMotion.h"
#include "testing/ScopedEnvironment.h"
#include "testing/XvfbServer.h"
#include "ui/main/QELMainView.h"
#include "ui/main/QELPhasePage.h"

#include <gtest/gtest.h>

#include <atomic>

namespace lumivane {
namespace {

using testkit::ModelFixture;
using S = KGDisplaySenderStatusState;

// A model connected to receiver A, the receiver's keyboard and mouse asked to control this
// computer, asking the X server through permissions that count their connections.
struct ConnectedOnX {
    ConnectedOnX() {
        m.askedPermissions = permissions;
        m.f.neighbours->receivers = {testkit::listedReceiver("A", 5120)};
        auto& model = m.start();
        m.session().setSelectedReceiverID("receiver:A");
        model.setInputRole(QELInputRole::iMacControlsMac);
        m.session().setStatus(S::captureActive("5K", "hevc", KGDisplayCaptureSource::extendedDesktop));
        model.refresh();
        ModelFixture::turn();
    }
    // A change of the model, which the view is drawn again for.
    void change() {
        m.model->setAutoConnect(!m.model->autoConnect());
        ModelFixture::turn();
    }

    std::atomic<int> connections{0};
    std::shared_ptr<X11Permissions> permissions =
        std::make_shared<X11Permissions>([this](const std::string& display, int* screen) {
            ++connections;
            return connectXDisplay(display, screen);
        });
    ModelFixture m;
};

// Once the view shows, its refreshes reach the X server no more; it says the input is refused
// only while this computer's server does not take it: not while Xvfb (which offers XTEST) runs,
// once that server has ended, and no more once another server runs.
TEST(ReceiverInputOnX, TheConnectedViewAsksTheServerOnceAndFollowsIt) {
    testkit::setReducedMotion(true);
    for (bool zh : {false, true}) {
        SCOPED_TRACE(zh ? "zh" : "en");
        const QString note = QELTexts::englishOrChinese(zh)("main.connected.receiver_input_refused.x11");
        testkit::XvfbServer server;
        ASSERT_TRUE(server.start(320, 200));
        testkit::ScopedEnvironment display("DISPLAY", server.display());
        ConnectedOnX x;
        QELSenderModel& model = *x.m.model;
        ASSERT_EQ(model.phase().kind(), QELPhase::Kind::connected);
        QELMainView view(model, QELStrings(zh), QELMainActions::forModel(model));
        view.show();
        ModelFixture::turn();
        const auto saysRefused = [&] { return testkit::visibleTexts(*view.phaseView()).contains(note); };
        const auto shot = [&](const char* state) {
            testkit::saveShot(testkit::render(view, 2.0),
                              QString("%1-main-connected-input-%2-x11.png").arg(zh ? "zh" : "en", state));
        };

        const int shown = x.connections;
        for (int i = 0; i < 40; ++i)
            x.change();
        EXPECT_EQ(model.phase().kind(), QELPhase::Kind::connected);
        EXPECT_FALSE(saysRefused());
        EXPECT_EQ(x.connections, shown);
        shot("taken");

        server.stop();
        EXPECT_TRUE(testkit::spinUntil([&] {
            x.change();
            return saysRefused();
        }));
        shot("refused");

        testkit::XvfbServer next;
        ASSERT_TRUE(next.start(320, 200));
        testkit::ScopedEnvironment nextDisplay("DISPLAY", next.display());
        x.change();
        EXPECT_FALSE(saysRefused());
    }
    testkit::setReducedMotion(false);
}

} // namespace
} // namespace lumivane
