#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// Time stamps of the log file and the support report, always in the local time zone.
namespace lumivane::logtime {

using TimePoint = std::chrono::system_clock::time_point;

// Length of a full stamp for four-digit years: "2026-12-13 09:41:07.250 +0100".
inline constexpr size_t kStampLength = 29;

// "yyyy-MM-dd HH:mm:ss.SSS Z" (Z is the offset from UTC, such as +0100).
std::string stamp(TimePoint date);
// Parses exactly the stamp form above; absent for anything else.
std::optional<TimePoint> parseStamp(std::string_view text);
// "HH:mm:ss.SSS".
std::string timeOfDay(TimePoint date);

} // namespace lumivane::logtime
