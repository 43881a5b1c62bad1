#pragma once
#include <filesystem>

// Where the sender keeps its files. The XDG locations stand in for the macOS folders:
//   configDir()     user defaults               ($XDG_CONFIG_HOME/Lumivane)
//   appSupportDir() ~/Library/Application Support/Lumivane ($XDG_DATA_HOME/Lumivane)
//   keychainDir()   the Keychain stand-in's items ($XDG_DATA_HOME/Lumivane/keychain)
//   logsDir()       ~/Library/Logs/Lumivane      ($XDG_STATE_HOME/Lumivane/Logs)
// Each follows the environment at the time of the call, so a test's temporary HOME applies.
namespace lumivane::paths {

std::filesystem::path homeDir();
std::filesystem::path configDir();
std::filesystem::path appSupportDir();
std::filesystem::path keychainDir();
std::filesystem::path logsDir();

// The running program's file as the system names it (/proc/self/exe); empty when unreadable.
std::filesystem::path executable();

} // namespace lumivane::paths
