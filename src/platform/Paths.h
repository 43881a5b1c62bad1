#pragma once
#include <filesystem>
#include <optional>
#include <string>

// Where the sender keeps its files. The XDG locations stand in for the macOS folders:
//   configDir()     user defaults               ($XDG_CONFIG_HOME/Lumivane)
//   appSupportDir() ~/Library/Application Support/Lumivane ($XDG_DATA_HOME/Lumivane)
//   keychainDir()   the Keychain stand-in's items ($XDG_DATA_HOME/Lumivane/keychain)
//   logsDir()       ~/Library/Logs/Lumivane      ($XDG_STATE_HOME/Lumivane/Logs)
//   cacheDir()      ~/Library/Caches/Lumivane    ($XDG_CACHE_HOME/Lumivane)
//   runtimeDir()    sockets and locks of this session ($XDG_RUNTIME_DIR/lumivane, see below)
// Each follows the environment at the time of the call, so a test's temporary HOME applies.
namespace lumivane::paths {

std::filesystem::path homeDir();
std::filesystem::path configDir();
std::filesystem::path appSupportDir();
std::filesystem::path keychainDir();
std::filesystem::path logsDir();
std::filesystem::path cacheDir();

// The program's private runtime folder, made when missing: $XDG_RUNTIME_DIR/lumivane, or without
// that variable a folder made by mkdtemp as $TMPDIR/lumivane-<uid>-XXXXXX whose name is recorded
// in cacheDir(), so that every start of this user finds the same one and no other account can
// make it first. Absent, with a line for the person in `error` (what is wrong and how to mend
// it), when the folder is not this user's, can be reached by group or others, or cannot be made.
std::optional<std::filesystem::path> runtimeDir(std::string* error = nullptr);

// The running program's file as the system names it (/proc/self/exe); empty when unreadable.
std::filesystem::path executable();

// The checkout a build folder was made from, for a development build's fallbacks: what CMake
// wrote in <build>/share/lumivane/source-tree, read through the program's ../share. Empty for an
// installed program, which has no such file.
std::filesystem::path developmentSourceTree();

} // namespace lumivane::paths
