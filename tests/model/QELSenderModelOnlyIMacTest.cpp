#include "ModelTestKit.h"

#include "platform/SystemSettings.h"
#include "platform/sim/RecordedSystemSettings.h"
#include "testing/EventLoop.h"
#include "testing/HeldDBusService.h"
#include "testing/PrivateBus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace lumivane {
namespace {

using testkit::ModelFixture;
using Row = QELOnlyIMacRules::Row;
using State = QELOnlyIMacRules::State;

struct ModelOnlyIMac : ::testing::Test {
    ModelOnlyIMac() { SystemSettings::setShared(settings); }
    ~ModelOnlyIMac() override { SystemSettings::setShared(nullptr); }

    std::vector<State> states() {
        std::vector<State> found;
        for (const auto& row : m.model->onlyIMacRows())
            found.push_back(row.state);
        return found;
    }

    ModelFixture m;
    std::shared_ptr<RecordedSystemSettings> settings = std::make_shared<RecordedSystemSettings>();
};

TEST_F(ModelOnlyIMac, RowsFollowTheModelAndEachFixActs) {
    m.loginItem->current = LoginItem::Status::requiresApproval;
    auto& model = m.start();
    m.f.service().setLanguage(KGDisplaySenderLanguage::english);
    int changes = 0;
    QObject::connect(&model, &QELSenderModel::changed, [&] { ++changes; });
    model.setAutoConnect(false);
    EXPECT_EQ(states(), (std::vector<State>{State::done, State::openSettings, State::turnOn, State::turnOn,
                                            State::check, State::check}));
    EXPECT_EQ(model.onlyIMacSummary(), "Use only the receiver: 1 of 6 ready");
    const auto rows = model.onlyIMacRows();
    EXPECT_EQ(rows[4].text, "Screen Sharing");
    EXPECT_TRUE(rows[2].showsStateOnly);

    // Approval pending: the desktop's login items open, nothing is registered.
    changes = 0;
    model.fixOnlyIMac(Row::openAtLogin);
    EXPECT_EQ(settings->opened, std::vector<std::string>{QELSenderModel::kLoginItemsSettingsURL});
    EXPECT_EQ(m.loginItem->registrations, 0);
    EXPECT_EQ(changes, 1); // drawn again though nothing published changed

    m.loginItem->current = LoginItem::Status::notRegistered;
    model.refreshLaunchAtLogin();
    model.fixOnlyIMac(Row::openAtLogin);
    EXPECT_EQ(m.loginItem->registrations, 1);
    model.fixOnlyIMac(Row::autoConnect);
    model.fixOnlyIMac(Row::keyboardMouse);
    EXPECT_EQ(model.inputRole(), QELInputRole::iMacControlsMac);
    model.fixOnlyIMac(Row::remoteLogin);
    EXPECT_EQ(settings->opened.back(), QELSenderModel::kSharingSettingsURL);
    EXPECT_EQ(states(), (std::vector<State>{State::done, State::done, State::done, State::done, State::check,
                                            State::check}));
    EXPECT_EQ(model.onlyIMacSummary(), "Use only the receiver: 4 of 6 ready");
}

// Where this computer does not take the receiver's input (GNOME without its remote desktop), the
// role alone does not tick the row: it names what is missing and opens the Permissions window, and
// the connected view is told to say so.
TEST_F(ModelOnlyIMac, TheReceiversInputIsReadyOnlyWhereThisComputerTakesIt) {
    m.permissions->setOverride(Permissions::Kind::accessibility, false);
    auto& model = m.start();
    m.f.service().setLanguage(KGDisplaySenderLanguage::english);
    model.setInputRole(QELInputRole::iMacControlsMac);
    auto row = model.onlyIMacRows()[3];
    EXPECT_EQ(row.state, State::openSettings);
    EXPECT_EQ(row.text.rfind("Keyboard & Mouse: ", 0), 0u) << row.text;
    EXPECT_EQ(row.text.find("Control this computer"), std::string::npos) << row.text;
    EXPECT_TRUE(model.receiverInputRefusedHere());
    model.fixOnlyIMac(Row::keyboardMouse);
    ASSERT_FALSE(settings->opened.empty());
    EXPECT_NE(settings->opened.back().find("Privacy_Accessibility"), std::string::npos);
    EXPECT_EQ(model.inputRole(), QELInputRole::iMacControlsMac);

    m.permissions->setOverride(Permissions::Kind::accessibility, std::nullopt);
    row = model.onlyIMacRows()[3];
    EXPECT_EQ(row.state, State::done);
    EXPECT_EQ(row.text, "Keyboard & Mouse: Control this computer from the receiver");
    EXPECT_FALSE(model.receiverInputRefusedHere());
    model.setInputRole(QELInputRole::off);
    m.permissions->setOverride(Permissions::Kind::accessibility, false);
    EXPECT_EQ(model.onlyIMacRows()[3].state, State::turnOn);
    EXPECT_FALSE(model.receiverInputRefusedHere()) << "no role, nothing to say";
}

TEST_F(ModelOnlyIMac, RefreshReadsOffTheMainThreadAndPublishesOnlyAChange) {
    std::atomic<int> reads{0};
    std::atomic<bool> offMain{true};
    QELSharingState answer{true, false};
    m.hooks.readSharingState = [&] {
        offMain = offMain && !isMainThread();
        ++reads;
        return answer;
    };
    auto& model = m.start();
    m.f.service().setLanguage(KGDisplaySenderLanguage::english);
    ModelFixture::turn();
    m.permissions->setOverride(Permissions::Kind::screenRecording, false);
    EXPECT_TRUE(model.onlyIMacInputs().screenRecording); // cached
    model.refreshSharingState();
    EXPECT_FALSE(model.onlyIMacInputs().screenRecording); // asked afresh at once
    ASSERT_TRUE(testkit::spinUntil([&] { return model.sharingState() == answer; }));
    EXPECT_TRUE(offMain);
    EXPECT_EQ(model.onlyIMacRows()[4].text, "Screen Sharing is on");
    EXPECT_EQ(model.onlyIMacRows()[5].state, State::openSettings);

    // The same answer again publishes nothing.
    ModelFixture::turn();
    int changes = 0;
    QObject::connect(&model, &QELSenderModel::changed, [&] { ++changes; });
    model.refreshSharingState();
    ASSERT_TRUE(testkit::spinUntil([&] { return reads == 2; }));
    testkit::spinFor(std::chrono::milliseconds(20));
    EXPECT_EQ(changes, 0);
}

// systemd's managers that take the question and never answer: a refresh asks one unit after
// another off the main thread, and the model's end waits for the one unit it is asking at most,
// not for every unit of the lists, nor for refreshes asked meanwhile.
TEST_F(ModelOnlyIMac, TheModelsEndWaitsForOneUnitOfASilentManagerAtMost) {
    testkit::PrivateSystemAndSessionBuses buses;
    ASSERT_FALSE(buses.system().isEmpty());
    ASSERT_FALSE(buses.session().isEmpty());
    testkit::HeldDBusService systemManager(buses.system(), "silent-systemd", "/org/freedesktop/systemd1",
                                           {"org.freedesktop.systemd1"});
    ASSERT_TRUE(systemManager.registered()) << systemManager.failure();
    testkit::HeldDBusService userManager(buses.session(), "silent-user-systemd", "/org/freedesktop/systemd1",
                                         {"org.freedesktop.systemd1"});
    ASSERT_TRUE(userManager.registered()) << userManager.failure();
    auto& silentSystem = systemManager.calls();
    auto& silentUser = userManager.calls();

    auto& model = m.start();
    for (int i = 0; i < 3; ++i)
        model.refreshSharingState();
    ASSERT_TRUE(testkit::spinUntil([&] { return silentSystem.held() + silentUser.held() >= 1; }));
    const auto before = std::chrono::steady_clock::now();
    m.model.reset();
    const auto ending = std::chrono::steady_clock::now() - before;
    // One unit's call is bounded well under a second; the lists hold seven units.
    EXPECT_LT(ending, std::chrono::milliseconds(1500));
    EXPECT_LE(silentSystem.held() + silentUser.held(), 2);
}

TEST(ModelOnlyIMacPreview, APreviewShowsItsOwnFactsAndReadsNothing) {
    bool read = false;
    QELSenderModel::Preview preview;
    preview.sharingState = {false, true};
    preview.launchAtLoginUnavailable = true;
    preview.launchAtLogin = false;
    QELSenderModel::Environment environment;
    environment.hooks.readSharingState = [&] {
        read = true;
        return QELSharingState{};
    };
    QELSenderModel model(preview, environment);
    model.refreshSharingState();
    testkit::spinFor(std::chrono::milliseconds(20));
    EXPECT_FALSE(read);
    const auto inputs = model.onlyIMacInputs();
    EXPECT_TRUE(inputs.screenRecording);
    EXPECT_FALSE(inputs.canRegisterLogin);
    EXPECT_EQ(model.onlyIMacRows()[1].state, State::moveToApplications);
    EXPECT_EQ(model.onlyIMacRows()[4].state, State::openSettings);
    EXPECT_EQ(model.onlyIMacRows()[5].state, State::done);
}

} // namespace
} // namespace lumivane
