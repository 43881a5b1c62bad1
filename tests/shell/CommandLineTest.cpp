#include "platform/Permissions.h"
#include "platform/sim/GrantedPermissions.h"
#include "shell/QELCommandLine.h"

#include <gtest/gtest.h>

using namespace lumivane;
using Request = QELCommandLine::ForwardedRequest;

TEST(CommandLineTest, PermissionStatusIsAnyArgumentThatIsExactlyTheOption) {
    const struct {
        std::vector<std::string> arguments;
        bool wanted;
    } cases[] = {
        {{"lumivane-sender", "--permission-status"}, true},
        {{"--permission-status"}, true}, // the program path counts too
        {{"lumivane-sender", "--qel-snapshot", "/tmp/x", "--permission-status"}, true},
        {{"lumivane-sender", "--permission-status=1"}, false},
        {{"lumivane-sender", "--Permission-Status"}, false},
        {{"lumivane-sender"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QELCommandLine::wantsPermissionStatus(c.arguments), c.wanted) << c.arguments.back();
}

TEST(CommandLineTest, PermissionLineFollowsEachAnswerInItsOrder) {
    GrantedPermissions permissions;
    EXPECT_EQ(QELCommandLine::permissionStatusLine(permissions),
              "KG_PERMISSION_STATUS:screen_recording=1:accessibility=1:input_monitoring=1\n");
    permissions.setOverride(Permissions::Kind::accessibility, false);
    EXPECT_EQ(QELCommandLine::permissionStatusLine(permissions),
              "KG_PERMISSION_STATUS:screen_recording=1:accessibility=0:input_monitoring=1\n");
    permissions.setOverride(Permissions::Kind::screenRecording, false);
    permissions.setOverride(Permissions::Kind::inputMonitoring, false);
    EXPECT_EQ(QELCommandLine::permissionStatusLine(permissions),
              "KG_PERMISSION_STATUS:screen_recording=0:accessibility=0:input_monitoring=0\n");
}

TEST(CommandLineTest, OnlyTheFirstSnapshotOptionCountsAndNeedsAPathAfterIt) {
    using Args = std::vector<std::string>;
    EXPECT_EQ(QELCommandLine::snapshotPath(Args{"p", "--qel-snapshot", "/a"}), "/a");
    EXPECT_EQ(QELCommandLine::snapshotPath(Args{"p", "--qel-snapshot", "/a", "--qel-snapshot", "/b"}), "/a");
    EXPECT_EQ(QELCommandLine::snapshotPath(Args{"p", "--qel-snapshot"}), std::nullopt);
    EXPECT_EQ(QELCommandLine::snapshotPath(Args{"p", "/a"}), std::nullopt);
    // A following option is still the path: the argument after the option is taken as it is.
    EXPECT_EQ(QELCommandLine::snapshotPath(Args{"p", "--qel-snapshot", "--connect"}), "--connect");
}

TEST(CommandLineTest, ASecondStartForwardsItsUrlsItsActionAsAUrlOrAReopen) {
    const struct {
        std::vector<std::string> arguments;
        Request request;
    } cases[] = {
        {{"p"}, {{}, true}},
        {{"p", "lumivane://brightness?level=0.5"}, {{"lumivane://brightness?level=0.5"}, false}},
        {{"p", "--connect", "--receiver", "auto"}, {{"lumivane://connect?receiver=auto"}, false}},
        // Names are lower-cased, values keep their case; a parameter without value is empty.
        {{"p", "--connect", "--Receiver", "Studio", "--retry"},
         {{"lumivane://connect?receiver=Studio&retry="}, false}},
        {{"p", "--disconnect", "--connect"}, {{"lumivane://connect"}, false}},
        {{"p", "--connect", "--disconnect", "--session", "2"}, {{"lumivane://disconnect?session=2"}, false}},
        // "--Connect" is a parameter named "connect", not an action.
        {{"p", "--Connect"}, {{}, true}},
        // An option's value is never a URL argument of its own.
        {{"p", "--receiver", "host:54321", "mailto:x", "plainword"}, {{"mailto:x"}, false}},
        {{"p", "lumivane://connect?preset=4k", "--disconnect"},
         {{"lumivane://connect?preset=4k", "lumivane://disconnect"}, false}},
        // Outside text with delimiters survives as one value.
        {{"p", "--connect", "--receiver", "a&b=c d"}, {{"lumivane://connect?receiver=a%26b%3Dc%20d"}, false}},
        // A start at login asks for no window; the flag takes no value and is no parameter.
        {{"p", "--at-login"}, {{}, false, true}},
        {{"p", "--at-login", "lumivane://disconnect"}, {{"lumivane://disconnect"}, false, true}},
        {{"p", "--connect", "--at-login", "--receiver", "auto"},
         {{"lumivane://connect?receiver=auto"}, false, true}},
        {{"p", "--At-Login"}, {{}, true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QELCommandLine::forwardedRequest(c.arguments), c.request)
            << testing::PrintToString(c.arguments);
}

TEST(CommandLineTest, OwnOptionsAndLaunchParametersAfterAnActionAreKeptAnyOtherOptionIsRefused) {
    using Mode = QELCommandLine::Parsed::Mode;
    const struct {
        std::vector<std::string> arguments;
        Mode mode;
        bool atLogin;
        std::string refused;
    } cases[] = {
        {{"p"}, Mode::start, false, ""},
        {{"p", "lumivane://disconnect", "plainword"}, Mode::start, false, ""},
        {{"p", "--at-login"}, Mode::start, true, ""},
        {{"p", "--connect", "--receiver", "Studio", "--retry", "--at-login"}, Mode::start, true, ""},
        // The launch-argument rules read parameters wherever they stand once there is an action.
        {{"p", "--session", "2", "--disconnect"}, Mode::start, false, ""},
        // A parameter's value may look like a short option.
        {{"p", "--disconnect", "--session", "-1"}, Mode::start, false, ""},
        // The snapshot option's folder is taken as it is.
        {{"p", "--qel-snapshot", "--odd-folder"}, Mode::start, false, ""},
        {{"p", "--help"}, Mode::help, false, ""},
        {{"p", "-h", "--bogus"}, Mode::help, false, "--bogus"},
        {{"p", "--version"}, Mode::version, false, ""},
        {{"p", "--bogus"}, Mode::refused, false, "--bogus"},
        {{"p", "--receiver", "auto"}, Mode::refused, false, "--receiver"}, // no action to belong to
        {{"p", "--Connect"}, Mode::refused, false, "--Connect"},
        {{"p", "--at-login", "-v", "--x"}, Mode::refused, true, "-v"},
        {{"p", "--"}, Mode::refused, false, "--"},
    };
    for (const auto& c : cases) {
        const auto parsed = QELCommandLine::parse(c.arguments);
        const auto shown = testing::PrintToString(c.arguments);
        EXPECT_EQ(parsed.mode, c.mode) << shown;
        EXPECT_EQ(parsed.atLogin, c.atLogin) << shown;
        EXPECT_EQ(parsed.refusedOption, c.refused) << shown;
    }
}

TEST(CommandLineTest, TheUsageListsEveryOptionAndTheUrlForms) {
    const std::string usage = QELCommandLine::usage();
    for (const char* item :
         {"--connect", "--disconnect", "--receiver", "--session", "--transport", "--path", "--local-ip",
          "--mode", "--preset", "--retry", "--at-login", "started by the desktop at login: stay in the tray",
          "--permission-status", "--qel-snapshot DIR", "--help", "--version", "lumivane://connect?",
          "lumivane://disconnect", "lumivane://brightness?"})
        EXPECT_NE(usage.find(item), std::string::npos) << item;
}

TEST(CommandLineTest, TheAtLoginFlagNeverTakesAUrlAsItsValueNorReopens) {
    EXPECT_EQ(QELCommandLine::forwardedRequest({"p", "--at-login", "lumivane://disconnect"}),
              (Request{{"lumivane://disconnect"}, false, true}));
    EXPECT_EQ(QELCommandLine::forwardedRequest({"p", "--connect", "--at-login"}),
              (Request{{"lumivane://connect"}, false, true}));
    // Started at login while the program runs: nothing to hand over, not even a reopen.
    EXPECT_EQ(QELCommandLine::forwardedRequest({"p", "--at-login"}), (Request{{}, false, true}));
}
