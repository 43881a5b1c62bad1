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
inline constexpr const char* kHelp = "--help";
inline constexpr const char* kVersion = "--version";

// Any argument, the program path included, that is exactly "--permission-status".
bool wantsPermissionStatus(const std::vector<std::string>& arguments);
// "KG_PERMISSION_STATUS:screen_recording=N:accessibility=N:input_monitoring=N\n", asked in that
// order.
std::string permissionStatusLine(Permissions& permissions);
// The path after the first "--qel-snapshot"; none when there is none or it is the last argument.
std::optional<std::string> snapshotPath(const std::vector<std::string>& arguments);

// What the command line asks for. Options are the program's own and, when "--connect" or
// "--disconnect" is given, the launch parameters ("--name [value]") of the launch-argument rules;
// any other option is refused. Plain words that are no URL are ignored, as those rules ignore them.
struct Parsed {
    enum class Mode {
        start,   // run: as the instance, or hand over to the running one
        help,    // print the usage, exit 0
        version, // print the version, exit 0
        refused, // an unknown option: the usage on standard error, exit 2
    } mode = Mode::start;
    // Started by the desktop at login ("--at-login"): stay in the tray.
    bool atLogin = false;
    // The first option refused.
    std::string refusedOption;
};
Parsed parse(const std::vector<std::string>& arguments);
inline constexpr int kRefusedExitCode = 2;

// Every option, its parameters and the URL forms, for --help and after a refused option.
std::string usage();
// "lumivane-sender VERSION (BUILD)\n".
std::string versionLine();

// What a second start hands to the running instance: its URL arguments, its launch action as the
// matching "lumivane:" URL, or a reopen when it brings neither (none when started at login).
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
