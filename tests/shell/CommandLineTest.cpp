#include "platform/Permissions.h"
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
