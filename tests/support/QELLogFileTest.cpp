#include "support/QELLogFile.h"

#include "platform/AtomicFile.h"
#include "platform/sim/MemoryUnifiedLog.h"
#include "support/LogTimestamp.h"
#include "testing/TempHome.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <future>
#include <thread>

using namespace lumivane;
using namespace std::chrono;

namespace {
std::string readLogText(const std::filesystem::path& p) {
    auto bytes = readWholeFile(p);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<absent>";
}

void writeLogText(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A message that makes the whole line, stamp and line feed included, exactly `size` bytes.
std::string messageForLineOf(size_t size) {
    return std::string(size - logtime::kStampLength - 2, 'm');
}

class QELLogFileTest : public ::testing::Test {
protected:
    testkit::TempDir dir;
    std::filesystem::path logs = dir.path() / "Logs" / "Lumivane";
    system_clock::time_point now = system_clock::now();

    // Waits until every append has been written.
    void flush(QELLogFile& log) { log.lines(now); }
};
} // namespace

TEST_F(QELLogFileTest, FirstNoteCreatesTheFolderAndTheFileWithOneLinePerNote) {
    QELLogFile log(logs);
    log.append("[qel] a\r\nb\nc\rd", now);
    log.append("second", now);
    flush(log);

    const std::string text = readLogText(logs / "sender.log");
    const std::string stamp = logtime::stamp(now);
    EXPECT_EQ(text, stamp + " [qel] a⏎b⏎c⏎d\n" + stamp + " second\n");
    EXPECT_FALSE(std::filesystem::exists(logs / "sender.old.log"));
}

TEST_F(QELLogFileTest, OtherControlCharactersAreEscapedSoTheyCannotForgeOrHideText) {
    QELLogFile log(logs);
    log.append("receiver \x1b[2Jname\ttab\x7f", now);
    flush(log);
    EXPECT_EQ(readLogText(logs / "sender.log"),
              logtime::stamp(now) + " receiver \\x1B[2Jname\\x09tab\\x7F\n");
}

TEST_F(QELLogFileTest, RotatesOnlyWhenTheLineWouldPassTheLimit) {
    struct Case {
        size_t lineSize;
        bool rotates;
    };
    for (const Case c : {Case{60, true}, Case{52, false}}) {
        SCOPED_TRACE(c.lineSize);
        std::filesystem::remove_all(logs);
        writeLogText(logs / "sender.log", std::string(2'097'100, 'x'));
        writeLogText(logs / "sender.old.log", "older file\n");
        {
            QELLogFile log(logs);
            log.append(messageForLineOf(c.lineSize), now);
            flush(log);
        }
        const auto current = std::filesystem::file_size(logs / "sender.log");
        const auto old = std::filesystem::file_size(logs / "sender.old.log");
        if (c.rotates) {
            EXPECT_EQ(current, c.lineSize);
            EXPECT_EQ(old, 2'097'100u);
        } else {
            EXPECT_EQ(current, 2'097'100u + c.lineSize);
            EXPECT_EQ(readLogText(logs / "sender.old.log"), "older file\n");
        }
    }
}

TEST_F(QELLogFileTest, OversizedNoteIsDroppedAndAnEmptyFileNeverRotates) {
    QELLogFile log(logs);
    log.append(std::string(3'000'000, 'z'), now);
    log.append(messageForLineOf(QELLogFile::kSizeLimit), now); // exactly the limit, into an empty file
    flush(log);
    EXPECT_EQ(std::filesystem::file_size(logs / "sender.log"), QELLogFile::kSizeLimit);
    EXPECT_FALSE(std::filesystem::exists(logs / "sender.old.log"));
}

TEST_F(QELLogFileTest, FileAlreadyPastTheLimitRotatesOnTheFirstWrite) {
    writeLogText(logs / "sender.log", std::string(QELLogFile::kSizeLimit + 10, 'x'));
    QELLogFile log(logs);
    log.append("after", now);
    flush(log);
    EXPECT_EQ(readLogText(logs / "sender.log"), logtime::stamp(now) + " after\n");
    EXPECT_EQ(std::filesystem::file_size(logs / "sender.old.log"), QELLogFile::kSizeLimit + 10);
}

TEST_F(QELLogFileTest, FailedMoveStartsTheFileOverWithANote) {
    writeLogText(logs / "sender.log", std::string(2'097'100, 'x'));
    // A non-empty folder where the old file goes can be neither removed nor replaced.
    writeLogText(logs / "sender.old.log" / "keep", "k");
    QELLogFile log(logs);
    log.append(messageForLineOf(60), now);
    const auto lines = log.lines(now - minutes(1));

    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(12), " [qel] (sender.log could not be replaced; the log started over)");
    EXPECT_EQ(lines[1], logtime::timeOfDay(now) + " " + messageForLineOf(60));
    EXPECT_LT(std::filesystem::file_size(logs / "sender.log"), 200u);
}

TEST_F(QELLogFileTest, LinesSinceReadOldFileFirstAndKeepOnlyWellFormedRecentLines) {
    writeLogText(logs / "sender.old.log", "2026-12-13 09:41:07.250 +0100 hello\n"
                                          "2026-12-13 09:41:08.000 +0100 second\n");
    writeLogText(logs / "sender.log", "2026-12-13 09:41:09.000 +0100 third\n"
                                      "short line\n"
                                      "\n"
                                      "2026-13-13 09:41:09.000 +0100 bad month\n"
                                      "2026-12-13 09:41:09,000 +0100 bad separator\n"
                                      "2026-12-13 09:41:09.000 X0100 bad offset\n"
                                      "2026-12-13 09:41:10.000 +0100 \n"
                                      "2025-01-01 00:00:00.000 +0000 too old\n");
    QELLogFile log(logs);
    const auto since = *logtime::parseStamp("2026-12-13 08:41:07.500 +0000"); // 09:41:07.500 at +0100
    EXPECT_EQ(log.lines(since),
              (std::vector<std::string>{"09:41:08.000 second", "09:41:09.000 third", "09:41:10.000 "}));
    const auto all = log.lines(*logtime::parseStamp("2026-12-13 00:00:00.000 +0000"));
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front(), "09:41:07.250 hello");
}

TEST_F(QELLogFileTest, LinesSinceSeesEveryEarlierAppend) {
    QELLogFile log(logs);
    for (int i = 0; i < 200; ++i)
        log.append("note " + std::to_string(i), now);
    const auto lines = log.lines(now - seconds(1));
    ASSERT_EQ(lines.size(), 200u);
    EXPECT_EQ(lines.back(), logtime::timeOfDay(now) + " note 199");
}

// A FIFO in the log's place, read by another process or not: no line is waited on or put into it,
// neither the report's read nor the log's end waits (the quit does both), and the system log says
// once why the file takes no lines.
TEST_F(QELLogFileTest, AFifoInTheLogsPlaceIsNeitherWaitedOnNorWrittenInto) {
    const auto fifo = logs / "sender.log";
    for (const bool withReader : {false, true}) {
        SCOPED_TRACE(withReader ? "a reader holds it open" : "nobody reads it");
        std::filesystem::remove_all(logs);
        std::filesystem::create_directories(logs);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const int reader = withReader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        auto memory = std::make_shared<MemoryUnifiedLog>();
        UnifiedLog::setShared(memory);
        std::promise<std::vector<std::string>> finished;
        auto lines = finished.get_future();
        std::thread use([&] {
            std::vector<std::string> read;
            {
                QELLogFile log(logs);
                log.append("first", now);
                log.append("second", now);
                read = log.lines(now - minutes(1));
            } // the log ends, as at the quit
            finished.set_value(std::move(read));
        });
        const bool byItself = lines.wait_for(seconds(10)) == std::future_status::ready;
        // A log that waits on the FIFO gets a reader of its own, held until it has ended, so the
        // case ends either way.
        const int release = byItself ? -1 : ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        use.join();
        EXPECT_TRUE(byItself) << "waited on the FIFO";
        EXPECT_TRUE(lines.get().empty());
        if (reader >= 0) {
            char byte = 0;
            EXPECT_LE(::read(reader, &byte, 1), 0) << "a line went into the FIFO";
            ::close(reader);
        }
        if (release >= 0) ::close(release);
        UnifiedLog::setShared(nullptr);
        size_t said = 0;
        for (const auto& entry : memory->all())
            said += entry.message == "[qel] " + fifo.string() +
                                         " is not a regular file: log lines go to the "
                                         "system log only";
        EXPECT_EQ(said, 1u);
    }
}

// Whatever else stands in the log's place, the person who runs the program is told once, on
// standard error as well as in the system log, where the lines go instead; nothing is written
// through a link.
TEST_F(QELLogFileTest, ALogThatIsNoRegularFileIsSaidOnceOnStandardErrorAndInTheSystemLog) {
    const auto file = logs / "sender.log";
    const auto elsewhere = dir.path() / "elsewhere.log";
    const std::pair<const char*, std::function<void()>> places[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"a folder", [&] { std::filesystem::create_directory(file); }},
        {"a link", [&] { std::filesystem::create_symlink(elsewhere, file); }},
    };
    const std::string why = file.string() + " is not a regular file: log lines go to the system log only";
    for (const auto& [name, make] : places) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(logs);
        writeLogText(elsewhere, "");
        std::filesystem::create_directories(logs);
        make();
        auto memory = std::make_shared<MemoryUnifiedLog>();
        UnifiedLog::setShared(memory);
        ::testing::internal::CaptureStderr();
        {
            QELLogFile log(logs);
            log.append("first", now);
            log.append("second", now);
            EXPECT_TRUE(log.lines(now - minutes(1)).empty());
        }
        const std::string said = ::testing::internal::GetCapturedStderr();
        UnifiedLog::setShared(nullptr);
        EXPECT_EQ(said, "Lumivane: " + why + "\n");
        size_t logged = 0;
        for (const auto& entry : memory->all())
            logged += entry.message == "[qel] " + why;
        EXPECT_EQ(logged, 1u);
        EXPECT_EQ(std::filesystem::file_size(elsewhere), 0u);
    }
}

// A log far longer than the program writes one (someone else's file in its place, 2 GB, say): the
// report reads only its last kSizeLimit bytes, from the first whole line on. A line the bound cuts
// is dropped however its end reads; one that begins exactly at the bound is whole and kept.
TEST_F(QELLogFileTest, LinesSinceReadOnlyTheEndOfALongFile) {
    const std::string stamp = logtime::stamp(now), time = logtime::timeOfDay(now);
    const std::string filler = stamp + " " + std::string(100, 'f') + "\n";
    std::string earlier = stamp + " at the start\n";
    for (int i = 0; i < 1000; ++i)
        earlier += filler;
    struct Case {
        const char* name;
        std::string beforeTheBound;
        std::string atTheBound; // the first bytes of the last `size`
        size_t size;
        std::vector<std::string> readFromThem;
    };
    const size_t bound = QELLogFile::kSizeLimit;
    const Case cases[] = {
        // The read starts at the second stamp of this line, which looks like a line of its own.
        {"within a line", earlier + stamp + " quotes ", stamp + " forged\n", bound, {}},
        {"at a line's start", earlier, stamp + " whole\n", bound, {time + " whole"}},
        {"on a line feed", earlier + stamp + " cut", "\n" + stamp + " whole\n", bound, {time + " whole"}},
        {"one byte into the file's first line", stamp.substr(0, 1), stamp.substr(1) + " cut\n", bound, {}},
        {"one byte after the file's first line", "\n", stamp + " whole\n", bound, {time + " whole"}},
        {"at the file's start", "", stamp + " whole\n", bound, {time + " whole"}},
        {"shorter than the bound", "", stamp + " whole\n", 10'000, {time + " whole"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string last = c.atTheBound;
        std::vector<std::string> expected = c.readFromThem;
        while (last.size() + filler.size() + 200 < c.size) {
            last += filler;
            expected.push_back(time + " " + std::string(100, 'f'));
        }
        const std::string endLine =
            " at the end " + std::string(c.size - last.size() - stamp.size() - 13, 'e');
        last += stamp + endLine + "\n";
        expected.push_back(time + endLine);
        ASSERT_EQ(last.size(), c.size);
        writeLogText(logs / "sender.old.log", c.beforeTheBound + last);

        QELLogFile log(logs);
        const auto lines = log.lines(now - minutes(1));
        EXPECT_EQ(lines.size(), expected.size());
        EXPECT_TRUE(lines == expected) << "first line read: " << (lines.empty() ? "none" : lines.front());
    }
}

TEST(LogTimestamp, StampRoundTripsAndRejectsNearMisses) {
    const auto date = system_clock::time_point(milliseconds(1'797'000'123'456));
    const std::string stamp = logtime::stamp(date);
    ASSERT_EQ(stamp.size(), logtime::kStampLength);
    EXPECT_EQ(logtime::parseStamp(stamp), date);
    EXPECT_EQ(logtime::parseStamp("2026-12-13 09:41:07.250 -0130"),
              logtime::parseStamp("2026-12-13 11:11:07.250 +0000"));
    for (const char* bad :
         {"2026-02-30 09:41:07.250 +0100", "2026-12-13 24:41:07.250 +0100", "2026-12-13 09:41:07.250 +0100 ",
          "2026-12-13T09:41:07.250 +0100", "2026-12-13 09:41:07.2a0 +0100", "-026-12-13 09:41:07.250 +0100"})
        EXPECT_FALSE(logtime::parseStamp(bad)) << bad;
}
