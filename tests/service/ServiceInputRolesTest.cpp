// Capability gating, input control roles across sessions, the relay, the clipboard poll and the
// setup check, on sessions that stream without a link (switch candidates, clipboard qualifiers).
#include "ServiceTestKit.h"

#include "platform/Permissions.h"
#include "platform/SystemSettings.h"
#include "platform/sim/GrantedPermissions.h"
#include "platform/sim/MemoryPasteboard.h"
#include "platform/sim/MemoryUnifiedLog.h"
#include "platform/sim/RecordedSystemSettings.h"
#include "platform/sim/ScriptedServiceBrowser.h"
#include "service/KGSystemNeighbours.h"

#include <gtest/gtest.h>

#include <map>

using namespace lumivane;
using namespace lumivane::testkit;
using Role = KGInputControlRole;

namespace {

class Roles : public ::testing::Test {
protected:
    // `count` sessions; those marked in `streaming` count as switch candidates.
    void make(size_t count, std::vector<bool> streaming) {
        f.service();
        while (f.service().sessions().size() < count)
            f.service().addSession();
        for (size_t i = 0; i < count; ++i)
            if (streaming[i]) f.session(i).setStreaming(true);
    }
    std::vector<Role> roles() {
        std::vector<Role> out;
        for (const auto& session : f.service().sessions())
            out.push_back(session->inputControlRole());
        return out;
    }
    KGIdleInputRelay& relay() { return static_cast<KGIdleInputRelay&>(f.service().inputRelay()); }

    ServiceFixture f;
};

} // namespace

TEST_F(Roles, SettingARoleTurnsTheOthersOffAndArmsTheRelayOnce) {
    make(3, {true, true, false});
    auto& service = f.service();
    service.setInputControlRole(Role::senderMaster, f.session(0));
    EXPECT_TRUE(relay().armed());
    EXPECT_EQ(relay().armCount(), 1);
    service.setInputControlRole(Role::senderMaster, f.session(1));
    EXPECT_EQ(roles(), (std::vector<Role>{Role::off, Role::senderMaster, Role::off}));
    EXPECT_EQ(relay().armCount(), 2);
    // Unrelated changes of any session leave the armed relay alone: held keys stay held.
    f.session(0).setBrightness(0.5);
    f.session(1).setVolume(0.2);
    service.updateInputRelayController();
    EXPECT_EQ(relay().armCount(), 2);
    f.session(1).setInputGestureMode(KGInputGestureMode::relayToSlave);
    service.updateInputRelayController();
    EXPECT_EQ(relay().armCount(), 3);
    EXPECT_EQ(relay().handlers().gestureMode, KGInputGestureMode::relayToSlave);

    service.setInputControlRole(Role::receiverMaster, f.session(2));
    EXPECT_EQ(roles(), (std::vector<Role>{Role::off, Role::off, Role::receiverMaster}));
    EXPECT_FALSE(relay().armed());
    service.setInputControlRole(Role::off, f.session(1));
    EXPECT_EQ(roles(), (std::vector<Role>{Role::off, Role::off, Role::receiverMaster}));
}

TEST_F(Roles, AGestureModeSetOnTheSessionReachesTheArmedRelayOnTheNextTurn) {
    make(1, {true});
    f.service().setInputControlRole(Role::senderMaster, f.session(0));
    ASSERT_EQ(relay().handlers().gestureMode, KGInputGestureMode::native);
    // As the session sheet's picker does: the session alone, nobody calls the service.
    f.session(0).setInputGestureMode(KGInputGestureMode::relayToSlave);
    ServiceFixture::turn();
    EXPECT_EQ(relay().handlers().gestureMode, KGInputGestureMode::relayToSlave);
    EXPECT_EQ(relay().armCount(), 2);
}

TEST(RoleSwitch, TheRelaySwitchMovesControlAmongCandidatesWithWrapping) {
    struct Case {
        size_t from;
        int direction;
        size_t to;
    };
    for (const Case c : {Case{1, -1, 0}, Case{1, +1, 2}, Case{2, +1, 0}, Case{0, -1, 2}, Case{0, 0, 1}}) {
        SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.direction));
        ServiceFixture f;
        auto& service = f.service();
        for (int i = 0; i < 3; ++i)
            service.addSession();
        for (size_t i = 0; i < 3; ++i)
            f.session(i).setStreaming(true);
        service.setInputControlRole(Role::senderMaster, f.session(c.from));
        f.session(3).setInputControlRole(Role::receiverMaster); // written around the service
        static_cast<KGIdleInputRelay&>(service.inputRelay()).handlers().switchHandler(c.direction);
        std::vector<Role> expected(4, Role::off);
        expected[c.to] = Role::senderMaster;
        std::vector<Role> actual;
        for (const auto& session : service.sessions())
            actual.push_back(session->inputControlRole());
        EXPECT_EQ(actual, expected);
    }
}

TEST_F(Roles, NoSwitchWithoutTwoCandidates) {
    make(2, {true, false});
    f.service().setInputControlRole(Role::senderMaster, f.session(0));
    relay().handlers().switchHandler(1);
    EXPECT_EQ(roles(), (std::vector<Role>{Role::senderMaster, Role::off}));
}

TEST_F(Roles, AReceiverWithoutControlOverASecureLinkCannotMoveIt) {
    make(3, {true, true, true});
    // Streaming without a secure link: even the role's holder is refused, and so is anyone else.
    f.service().setInputControlRole(Role::receiverMaster, f.session(0));
    f.session(0).onRemoteSwitchRequest(1);
    f.session(1).onRemoteSwitchRequest(1);
    EXPECT_EQ(roles(), (std::vector<Role>{Role::receiverMaster, Role::off, Role::off}));
    // Ending control is always allowed: it only gives up what the receiver had.
    f.session(0).onRemoteDeactivateInputRequest();
    EXPECT_EQ(roles(), (std::vector<Role>{Role::off, Role::off, Role::off}));
}

TEST_F(Roles, CapabilitiesAreAppliedToEverySession) {
    f.neighbours->networkLink = true;
    f.neighbours->interfaces = {{"bridge0", "169.254.3.4", KGTransportKind::thunderboltBridge},
                                {"eth0", "10.0.0.5", KGTransportKind::networkLink}};
    make(2, {true, false});
    f.session(0).setTransportKind(KGTransportKind::networkLink);
    f.service().transportDidChange(f.session(0));
    f.service().setInputControlRole(Role::senderMaster, f.session(0));
    f.session(1).setInputGestureMode(KGInputGestureMode::relayToSlave);

    f.neighbours->networkLink = false;
    f.neighbours->audioRelay = false;
    f.neighbours->inputDockstation = false;
    f.service().normalizeAddonState();
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto& session = f.session(i);
        EXPECT_EQ(session.transportKind(), KGTransportKind::thunderboltBridge);
        EXPECT_EQ(session.localInterfaceIP(), "169.254.3.4");
        EXPECT_FALSE(session.audioAddonAvailable());
        EXPECT_TRUE(session.audioEnabled());
        EXPECT_EQ(session.inputControlRole(), Role::off);
        EXPECT_EQ(session.inputGestureMode(), KGInputGestureMode::native);
    }
    EXPECT_FALSE(relay().armed());
    f.service().setInputControlRole(Role::senderMaster, f.session(0));
    EXPECT_FALSE(relay().armed()); // the relay stays stopped while the add-on is off

    f.neighbours->networkLink = true;
    f.neighbours->audioRelay = true;
    f.service().normalizeAddonState();
    EXPECT_TRUE(f.session(0).audioAddonAvailable());
    EXPECT_EQ(f.session(0).transportKind(), KGTransportKind::thunderboltBridge); // nothing restored
}

TEST(ServiceClipboard, MonitoringRunsOnlyWhileASenderMasterSessionStreams) {
    ServiceFixture f;
    auto pasteboard = std::make_shared<MemoryPasteboard>();
    // The fixture's environment has no pasteboard member: install the shared one instead.
    Pasteboard::setShared(pasteboard);
    auto& service = f.service();
    EXPECT_FALSE(service.clipboardMonitoringActive());
    service.setInputControlRole(Role::senderMaster, f.session(0));
    ServiceFixture::turn();
    EXPECT_FALSE(service.clipboardMonitoringActive()); // neither connected nor streaming
    f.session(0).setStreaming(true);
    ServiceFixture::turn();
    EXPECT_TRUE(service.clipboardMonitoringActive());
    service.setInputControlRole(Role::off, f.session(0));
    ServiceFixture::turn();
    EXPECT_FALSE(service.clipboardMonitoringActive());
    Pasteboard::setShared(nullptr);
}

TEST(ServiceClipboard, WithoutAClipboardNothingIsRelayedAndThatIsSaidOnce) {
    // No graphical application here, so no clipboard: nothing stands in for one.
    Pasteboard::setShared(nullptr);
    ASSERT_FALSE(Pasteboard::shared());
    auto log = std::make_shared<MemoryUnifiedLog>();
    const auto previous = UnifiedLog::sharedPointer();
    UnifiedLog::setShared(log);
    ServiceFixture f;
    auto& service = f.service();
    service.setInputControlRole(Role::senderMaster, f.session(0));
    f.session(0).setStreaming(true);
    ServiceFixture::turn();
    EXPECT_FALSE(service.clipboardMonitoringActive());
    service.placeReceivedClipboardText("from the receiver", f.session(0).id());
    size_t said = 0;
    for (const auto& entry : log->all())
        said += entry.message == "[qel] clipboard: no clipboard on this desktop; copied text is not relayed";
    EXPECT_EQ(said, 1u);
    service.setInputControlRole(Role::off, f.session(0));
    UnifiedLog::setShared(previous);
}

TEST(ServiceChecks, APermissionThePlatformDeniesTurnsItsRowToAttention) {
    auto permissions = std::make_shared<GrantedPermissions>();
    Permissions::setShared(permissions);
    ServiceFixture f;
    f.otherNeighbours = std::make_shared<KGSystemNeighbours>(std::make_unique<ScriptedServiceBrowser>());
    auto& session = f.session(0);
    auto stateOf = [&](const std::string& id) {
        for (const auto& row : f.service().configurationChecks(session))
            if (row.id == id) return row.state;
        ADD_FAILURE() << "no row " << id;
        return KGConfigurationCheckState::pending;
    };

    using Kind = Permissions::Kind;
    struct Case {
        Kind kind;
        Role role;
        std::string row;
    };
    for (const Case& c : {Case{Kind::screenRecording, Role::off, "screen_recording"},
                          Case{Kind::inputMonitoring, Role::senderMaster, "sender_input_monitoring"},
                          Case{Kind::accessibility, Role::receiverMaster, "sender_accessibility"}}) {
        SCOPED_TRACE(c.row);
        session.setInputControlRole(c.role);
        EXPECT_EQ(stateOf(c.row), KGConfigurationCheckState::passed);
        permissions->setOverride(c.kind, false);
        EXPECT_EQ(stateOf(c.row), KGConfigurationCheckState::attention);
        EXPECT_EQ(stateOf("screen_recording") == KGConfigurationCheckState::passed,
                  c.kind != Kind::screenRecording); // one denial touches only its own row
        permissions->setOverride(c.kind, std::nullopt);
    }
    Permissions::setShared(nullptr);
}

// A permission the desktop has still to answer for (GNOME's compositor before its first answer)
// is "not known yet", no fault: its row waits rather than asks for attention.
TEST(ServiceChecks, APermissionNotKnownYetIsPendingNotAttention) {
    auto permissions = std::make_shared<GrantedPermissions>();
    auto previousPermissions = Permissions::setShared(permissions);
    ServiceFixture f;
    f.otherNeighbours = std::make_shared<KGSystemNeighbours>(std::make_unique<ScriptedServiceBrowser>());
    auto& session = f.session(0);
    session.setInputControlRole(Role::receiverMaster);
    auto rows = [&] {
        std::map<std::string, KGConfigurationCheck> found;
        for (const auto& row : f.service().configurationChecks(session))
            found[row.id] = row;
        return std::pair{found["screen_recording"], found["sender_accessibility"]};
    };
    using State = KGConfigurationCheckState;
    using Kind = Permissions::Kind;
    for (const Kind kind : {Kind::screenRecording, Kind::accessibility})
        permissions->setNotKnownYet(kind, true);
    auto [screen, input] = rows();
    EXPECT_EQ(screen.state, State::pending);
    EXPECT_EQ(input.state, State::pending);
    EXPECT_EQ(screen.detailKey, KGConfigurationDiagnostics::kNotKnownYetKey);
    EXPECT_EQ(input.detailKey, KGConfigurationDiagnostics::kNotKnownYetKey);
    EXPECT_FALSE(KGConfigurationDiagnostics::sendsToPermissions(screen));

    for (const Kind kind : {Kind::screenRecording, Kind::accessibility})
        permissions->setNotKnownYet(kind, false);
    EXPECT_EQ(rows().first.state, State::passed);
    EXPECT_EQ(rows().second.state, State::passed);
    Permissions::setShared(previousPermissions);
}

TEST(ServiceChecks, TheSnapshotFollowsTheSession) {
    ServiceFixture f;
    auto& session = f.session(0);
    auto& service = f.service();
    session.setReceiverIP("   ");
    session.setLocalInterfaceIP("192.0.2.77");
    auto s = service.configurationSnapshot(session);
    EXPECT_EQ(s.receiverAddress, "");
    EXPECT_FALSE(s.localInterfaceName);
    EXPECT_FALSE(s.receiverProfileAvailable);
    EXPECT_FALSE(s.receiverSupportsHEVC);
    EXPECT_TRUE(s.transportIsThunderbolt);

    struct Preset {
        KGDisplayCodecPreference codec;
        KGDisplayCapturePreset preset;
        bool requiresHEVC;
    };
    for (const Preset p :
         {Preset{KGDisplayCodecPreference::automatic, KGDisplayCapturePreset::smooth1800p60, false},
          Preset{KGDisplayCodecPreference::automatic, KGDisplayCapturePreset::crisp2160p60, true},
          Preset{KGDisplayCodecPreference::h264, KGDisplayCapturePreset::native5k, false},
          Preset{KGDisplayCodecPreference::hevc, KGDisplayCapturePreset::standard1080p, true}}) {
        session.setCodecPreference(p.codec);
        session.setCapturePreset(p.preset);
        EXPECT_EQ(service.configurationSnapshot(session).requiresHEVC, p.requiresHEVC);
    }

    auto ids = [&] {
        std::vector<std::string> out;
        for (const auto& row : service.configurationChecks(session))
            out.push_back(row.id);
        return out;
    };
    const std::vector<std::string> fixed{"screen_recording", "local_link", "receiver_address",
                                         "receiver_profile", "cable"};
    EXPECT_EQ(ids(), fixed);
    session.setInputControlRole(Role::senderMaster);
    auto sender = fixed;
    sender.insert(sender.end(), {"sender_input_monitoring", "receiver_accessibility"});
    EXPECT_EQ(ids(), sender);
    session.setInputControlRole(Role::receiverMaster);
    auto receiver = fixed;
    receiver.insert(receiver.end(), {"sender_accessibility", "receiver_input_monitoring"});
    EXPECT_EQ(ids(), receiver);
}

TEST(ServiceChecks, PrivacyPanesOpenTheirAddresses) {
    ServiceFixture f;
    auto settings = std::make_shared<RecordedSystemSettings>();
    SystemSettings::setShared(settings);
    f.service().openScreenRecordingSettings();
    f.service().openInputMonitoringSettings();
    f.service().openAccessibilitySettings();
    EXPECT_EQ(settings->opened,
              (std::vector<std::string>{
                  "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture",
                  "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent",
                  "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"}));
    SystemSettings::setShared(nullptr);
}

TEST(ConfigurationChecks, RowsAndTheirStates) {
    using S = KGConfigurationCheckState;
    struct Case {
        const char* what;
        std::function<void(KGConfigurationDiagnosticSnapshot&)> set;
        size_t row;
        KGConfigurationCheck expected;
    };
    const Case cases[] = {
        {"a bridge on the cable",
         [](auto& s) { s.transportIsThunderbolt = true, s.localInterfaceName = "Bridge0"; },
         1,
         {"local_link",
          S::passed,
          "sender.diagnostics.local_link",
          "sender.diagnostics.thunderbolt_link_ready",
          {{"interface", "Bridge0"}}}},
        {"another port on the cable",
         [](auto& s) { s.transportIsThunderbolt = true, s.localInterfaceName = "en5"; },
         1,
         {"local_link",
          S::attention,
          "sender.diagnostics.local_link",
          "sender.diagnostics.thunderbolt_link_unexpected",
          {{"interface", "en5"}}}},
        {"any port on the network",
         [](auto& s) { s.localInterfaceName = "en5"; },
         1,
         {"local_link",
          S::passed,
          "sender.diagnostics.local_link",
          "sender.diagnostics.network_link_selected",
          {{"interface", "en5"}}}},
        {"no port",
         [](auto&) {},
         1,
         {"local_link",
          S::attention,
          "sender.diagnostics.local_link",
          "sender.diagnostics.local_link_missing",
          {}}},
        {"blanks count as an address",
         [](auto& s) { s.receiverAddress = "  "; },
         2,
         {"receiver_address",
          S::passed,
          "sender.diagnostics.receiver_address",
          "sender.diagnostics.receiver_address_ready",
          {}}},
        {"HEVC not yet known",
         [](auto& s) { s.requiresHEVC = true, s.receiverProfileAvailable = true; },
         3,
         {"receiver_profile", S::pending, "sender.diagnostics.hevc", "sender.diagnostics.hevc_pending", {}}},
        {"HEVC refused",
         [](auto& s) { s.requiresHEVC = true, s.receiverSupportsHEVC = false; },
         3,
         {"receiver_profile",
          S::attention,
          "sender.diagnostics.hevc",
          "sender.diagnostics.hevc_missing",
          {}}},
        {"the rate",
         [](auto& s) { s.cableRate = 9.876; },
         4,
         {"cable",
          S::passed,
          "sender.diagnostics.cable",
          "sender.diagnostics.cable_ready",
          {{"rate", "9.88"}}}},
        {"a rate of 0",
         [](auto& s) { s.cableRate = 0.0; },
         4,
         {"cable",
          S::passed,
          "sender.diagnostics.cable",
          "sender.diagnostics.cable_ready",
          {{"rate", "0.00"}}}},
        {"the receiver has not said",
         [](auto& s) { s.requiresReceiverAccessibility = true; },
         5,
         {"receiver_accessibility",
          S::pending,
          "sender.diagnostics.receiver_accessibility",
          "sender.diagnostics.receiver_permission_pending",
          {}}},
        {"input monitoring missing here",
         [](auto& s) { s.requiresSenderInputMonitoring = true; },
         5,
         {"sender_input_monitoring",
          S::attention,
          "sender.diagnostics.sender_input_monitoring",
          "sender.diagnostics.input_monitoring_missing",
          {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KGConfigurationDiagnosticSnapshot snapshot;
        c.set(snapshot);
        auto rows = KGConfigurationDiagnostics::checks(snapshot);
        ASSERT_GT(rows.size(), c.row);
        EXPECT_EQ(rows[c.row], c.expected);
    }
}
