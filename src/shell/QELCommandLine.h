#pragma once
#include "platform/LoginItem.h"

#include <optional>
#include <string>
#include <vector>

namespace lumivane {

class Permissions;

// The program's command line, read before anything else exists. Every function takes the
// arguments with the program path first.
namespace QELCommandLine {

inline constexpr const char* kPermissionStatus = "--permission-status";
inline constexpr const char* kSnapshot = "--qel-snapshot";
// The autostart entry's start: the person did not ask for a window.
inline constexpr const char* kAtLogin = LoginItem::kAtLoginArgument;

// Any argument, the program path included, that is exactly "--permission-status".
bool wantsPermissionStatus(const std::vector<std::string>& arguments);
// "KG_PERMISSION_STATUS:screen_recording=N:accessibility=N:input_monitoring=N\n", asked in that
// order.
std::string permissionStatusLine(Permissions& permissions);
// The path after the first "--qel-snapshot"; none when there is none or it is the last argument.
std::optional<std::string> snapshotPath(const std::vector<std::string>& arguments);

// What a second start hands to the running instance: its URL arguments, its launch action as the
// matching "lumivane:" URL, or a reopen when it brings neither and is no start at login.
struct ForwardedRequest {
    std::vector<std::string> urls;
    bool reopen = false;
    bool atLogin = false;
    bool operator==(const ForwardedRequest&) const = default;
};
ForwardedRequest forwardedRequest(const std::vector<std::string>& arguments);
// The URL arguments alone: arguments with a scheme that are no option nor an option's value.
std::vector<std::string> urlArguments(const std::vector<std::string>& arguments);
// "--connect"/"--disconnect" with their parameters, read by the launch-argument rules, as
// "lumivane://connect?..." or "lumivane://disconnect?..."; none without an action.
std::optional<std::string> launchActionURL(const std::vector<std::string>& arguments);

} // namespace QELCommandLine

} // namespace lumivane
