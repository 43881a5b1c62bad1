#include "platform/UnifiedLog.h"

#include "platform/linux/SyslogUnifiedLog.h"
#include "platform/sim/MemoryUnifiedLog.h"
#include "support/LogTimestamp.h"
#include "support/QELLog.h"
#include "support/QELLogFile.h"

#include <gtest/gtest.h>

using namespace lumivane;
using namespace std::chrono;

TEST(LogSafeText, LineBreaksBecomeReturnSymbolsAndOtherControlsVisibleEscapes) {
    struct Case {
        const char* input;
        const char* expected;
    };
    for (const Case c : {
             Case{"a\r\nb\nc\rd", "a⏎b⏎c⏎d"},
             Case{"\n\r", "⏎⏎"},
             Case{"\r\r\n", "⏎⏎"},
             Case{"bell\a tab\t esc\x1b del\x7f", "bell\\x07 tab\\x09 esc\\x1B del\\x7F"},
             Case{"Büro · 显示器 ⏎", "Büro · 显示器 ⏎"},
             // C1 controls, and what reorders or breaks a line where a viewer shows it.
             Case{"nel\u0085 csi\u009B[2J pad\u0080 dcs\u0090",
                  "nel\\u0085 csi\\u009B[2J pad\\u0080 dcs\\u0090"},
             Case{"iMac\u202E\u2066gpj.exe\u2069\u202C", "iMac\\u202E\\u2066gpj.exe\\u2069\\u202C"},
             Case{"a\u200Eb\u200Fc\u061Cd\u2028e\u2029f", "a\\u200Eb\\u200Fc\\u061Cd\\u2028e\\u2029f"},
             // Their neighbours stay: U+00A0, U+200D (joins emoji), U+2030, U+2065.
             Case{"\u00A0\u200D\u2030\u2065 é", "\u00A0\u200D\u2030\u2065 é"},
         })
        EXPECT_EQ(logSafeText(c.input), c.expected) << c.input;
    EXPECT_EQ(logSafeText(std::string_view("nul\0end", 7)), "nul\\x00end");
}

TEST(SyslogUnifiedLog, KeepsRecentEntriesWithSubsystemCategoryAndSender) {
    SyslogUnifiedLog log;
    const auto now = system_clock::now();
    Logger connection("com.kestrelgate.sender", "connection");
    log.write(connection.subsystem(), connection.category(), "connect: to receiver\nforged line", now,
              LogLevel::error);
    log.writePlain("Lumivane: plain", now);

    std::string error;
    const auto entries = log.entries(now - minutes(30), &error);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].subsystem, "com.kestrelgate.sender");
    EXPECT_EQ((*entries)[0].category, "connection");
    EXPECT_EQ((*entries)[0].message, "connect: to receiver⏎forged line");
    EXPECT_EQ((*entries)[0].level, LogLevel::error);
    EXPECT_EQ((*entries)[1].subsystem, "");
    EXPECT_EQ((*entries)[1].sender, "Foundation");
    EXPECT_EQ((*entries)[1].level, LogLevel::notice);
    EXPECT_TRUE(log.entries(now + seconds(1), &error)->empty());
}

TEST(SyslogUnifiedLog, RingForgetsOldEntriesAndStaysWithinItsCapacity) {
    SyslogUnifiedLog log(minutes(30), 5);
    const auto now = system_clock::now();
    log.write("com.vellacor.lumivane", "qel", "stale", now - minutes(45), LogLevel::notice);
    for (int i = 0; i < 7; ++i)
        log.write("com.vellacor.lumivane", "qel", "n" + std::to_string(i), now, LogLevel::notice);
    const auto entries = log.entries(now - hours(2), nullptr);
    ASSERT_EQ(entries->size(), 5u);
    EXPECT_EQ(entries->front().message, "n2");
    EXPECT_EQ(entries->back().message, "n6");
}

TEST(QELLogNote, ReachesTheUnifiedLogAndTheFileWithTheSameTimeAndText) {
    auto memory = std::make_shared<MemoryUnifiedLog>();
    UnifiedLog::setShared(memory);
    const auto before = system_clock::now();
    QELLog::note("[qel] receiver \"Kitchen\niMac\" joined");

    const auto entries = memory->all();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].subsystem, "com.vellacor.lumivane");
    EXPECT_EQ(entries[0].category, "qel");
    EXPECT_EQ(entries[0].message, "[qel] receiver \"Kitchen⏎iMac\" joined");

    const auto lines = QELLogFile::shared().lines(before - seconds(1));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), logtime::timeOfDay(entries[0].date) + " " + entries[0].message);
    EXPECT_TRUE(std::filesystem::exists(QELLogFile::shared().url()));
    UnifiedLog::setShared(nullptr);
}

TEST(KGLogConnection, WritesUnderTheEngineSubsystemAtTheLevelAsked) {
    auto memory = std::make_shared<MemoryUnifiedLog>();
    UnifiedLog::setShared(memory);
    KGLog::connection().log("heartbeat: late");
    logPlain("Lumivane: started");
    KGLog::connection().log(LogLevel::info, "capture: first encoded frame received");
    KGLog::connection().log(LogLevel::error, "connect: timed out");
    const auto entries = memory->all();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].subsystem, "com.kestrelgate.sender");
    EXPECT_EQ(entries[0].category, "connection");
    EXPECT_EQ(entries[1].sender, "Foundation");
    const std::vector<LogLevel> levels{entries[0].level, entries[1].level, entries[2].level,
                                       entries[3].level};
    EXPECT_EQ(levels,
              (std::vector<LogLevel>{LogLevel::notice, LogLevel::notice, LogLevel::info, LogLevel::error}));
    UnifiedLog::setShared(nullptr);
}

// The system log's lines also reach the program's log file (a desktop may have no log daemon),
// each once: the file's copy of a note is not written a second time, and the support report
// recognises every copy as the unified entry it is.
TEST(SyslogUnifiedLog, EveryLineAlsoReachesTheLogFileOnce) {
    UnifiedLog::setShared(std::make_shared<SyslogUnifiedLog>());
    QELLogFile::copySystemLogLines();
    // The file is the process's own and keeps earlier cases' lines: read from this case's first
    // millisecond on (the file's stamps are in milliseconds).
    const auto before = floor<milliseconds>(system_clock::now());
    KGLog::connection().log(LogLevel::error, "connect: timed out\nforged");
    logPlain("Lumivane: plain line");
    QELLog::note("[qel] a note");

    const auto entries = UnifiedLog::shared().entries(before, nullptr);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    std::vector<std::string> expected;
    for (const auto& entry : *entries)
        expected.push_back(logtime::timeOfDay(entry.date) + " " + entry.message);
    EXPECT_EQ(QELLogFile::shared().lines(before), expected);

    UnifiedLog::setLineCopy({});
    UnifiedLog::setShared(nullptr);
}
