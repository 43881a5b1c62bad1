#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumivane {

class Clock;

// Counts events received from the iMac in windows: the event that closes a window is counted in
// it, and the next event opens a new one.
struct InputTally {
    int64_t count = 0;
    std::optional<double> windowStart; // uptime of the window's first event; none between windows

    // Counts one event at `now` (uptime seconds); the summary line once `window` seconds have
    // passed since the window's first event: "input: N events from the iMac in S s".
    std::optional<std::string> add(double now, double window);
};

// The input debug log: a small file apart from the main log in which the input paths say what
// they do. By default it holds kinds and counts only; with QEL_INPUT_DEBUG=1 it holds details,
// key codes included, so the file is private to the user and never part of the support report.
// All file work runs on one serial writer thread: callers only build a line and hand it over.
// The counters below (countReceivedEvent, injectionState) belong to the main thread.
namespace KGInputDebugLog {

inline constexpr std::string_view formatMarker =
    "input log format 2: kind and count only unless QEL_INPUT_DEBUG=1";
inline constexpr uintmax_t kRotationSize = 1'048'576;
inline constexpr double kTallyWindow = 10.0;
inline constexpr double kTrustCheckInterval = 5.0;

// appSupportDir()/Logs/input-debug.log, and the older part beside it.
std::filesystem::path url();
std::filesystem::path oldURL();

// Detailed mode: QEL_INPUT_DEBUG is exactly "1", read once per process.
bool detailed();
// The rule of detailed() for one value of the variable (null: not set).
bool detailedFor(const char* value);

// Hands a line to the writer and returns at once; lines are written in this order, each as the
// UTC time the writer handles it (2026-12-13T11:28:46Z), a blank and the text. A line that
// cannot be written is lost; nothing is reported.
void log(std::string text);
// Deletes, once per process, a log or older part written before the format marker existed
// (it could hold key codes). The app calls it as it starts.
void removeOldFormat();

// Summary mode: counts one event received from the iMac; one tally line per 10 s window.
void countReceivedEvent();

// The injection trust line for an injection of the given kind ("mouseMove", "mouseButton",
// "scroll", "key", "spaceSwitch"), or none. Detailed: every call but "mouseMove", of which only
// calls 1-20 and every 100th. Summary: the trust is looked at no more than every 5 s and a line
// comes only when it changed. `trusted` is asked only when a line may come.
std::optional<std::string> injectionStateLine(std::string_view context, bool detailed, double now,
                                              const std::function<bool()>& trusted);
// The line above for this process's mode, its clock and this computer's accessibility
// permission, logged.
void injectionState(std::string_view context);

// The line of a matched binding: detailed with both shortcuts' display texts, else without them.
std::string bindingLine(std::string_view trigger, std::string_view action, bool detailed);
// The line of a shortcut that could not be typed: detailed with the error's text, else only
// "system-events inject error ?" (the typing gives no error number, and its text may name keys).
std::string injectErrorLine(std::string_view error, bool detailed);

// Waits until every line handed over so far has been written (tests, and the end of the app).
void waitUntilWritten();
// The clock of the time stamps and of the counters; null goes back to the system clock.
void setClock(Clock* clock);

} // namespace KGInputDebugLog

} // namespace lumivane
