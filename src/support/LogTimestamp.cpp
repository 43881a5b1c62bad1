#include "support/LogTimestamp.h"

#include <cstdio>
#include <ctime>

namespace lumivane::logtime {

namespace {
struct LocalParts {
    std::tm tm{};
    int millis = 0;
};

LocalParts localParts(TimePoint date) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(date.time_since_epoch()).count();
    time_t seconds = static_cast<time_t>(ms / 1000);
    int millis = static_cast<int>(ms % 1000);
    if (millis < 0) {
        millis += 1000;
        seconds -= 1;
    }
    LocalParts parts;
    localtime_r(&seconds, &parts.tm);
    parts.millis = millis;
    return parts;
}

bool digits(std::string_view text, size_t at, size_t count, int& out) {
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    out = value;
    return true;
}
} // namespace

std::string stamp(TimePoint date) {
    const LocalParts p = localParts(date);
    long offset = p.tm.tm_gmtoff / 60;
    const char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d %c%02ld%02ld",
                  p.tm.tm_year + 1900, p.tm.tm_mon + 1, p.tm.tm_mday, p.tm.tm_hour, p.tm.tm_min, p.tm.tm_sec,
                  p.millis, sign, offset / 60, offset % 60);
    return buffer;
}

std::string timeOfDay(TimePoint date) {
    const LocalParts p = localParts(date);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", p.tm.tm_hour, p.tm.tm_min, p.tm.tm_sec,
                  p.millis);
    return buffer;
}

std::optional<TimePoint> parseStamp(std::string_view text) {
    if (text.size() != kStampLength) return std::nullopt;
    // Fixed separators of "yyyy-MM-dd HH:mm:ss.SSS +hhmm".
    if (text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':' ||
        text[19] != '.' || text[23] != ' ' || (text[24] != '+' && text[24] != '-'))
        return std::nullopt;
    int year, month, day, hour, minute, second, millis, offHours, offMinutes;
    if (!digits(text, 0, 4, year) || !digits(text, 5, 2, month) || !digits(text, 8, 2, day) ||
        !digits(text, 11, 2, hour) || !digits(text, 14, 2, minute) || !digits(text, 17, 2, second) ||
        !digits(text, 20, 3, millis) || !digits(text, 25, 2, offHours) || !digits(text, 27, 2, offMinutes))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 60 || offMinutes > 59)
        return std::nullopt;
    using namespace std::chrono;
    const year_month_day ymd{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                             std::chrono::day(static_cast<unsigned>(day))};
    if (!ymd.ok()) return std::nullopt;
    const int offset = (offHours * 60 + offMinutes) * (text[24] == '-' ? -1 : 1);
    const auto utc = sys_days(ymd) + hours(hour) + minutes(minute) + seconds(second) + milliseconds(millis) -
                     minutes(offset);
    // The clock's own range ends in 2262; a later stamp is damaged, not a date to convert.
    constexpr auto limit = duration_cast<milliseconds>(system_clock::duration::max());
    if (utc.time_since_epoch() >= limit || utc.time_since_epoch() <= -limit) return std::nullopt;
    return time_point_cast<system_clock::duration>(utc);
}

} // namespace lumivane::logtime
