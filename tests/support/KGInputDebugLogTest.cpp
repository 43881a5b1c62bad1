// The input debug log in the test's own XDG_DATA_HOME (every test case is a process of its own, so
// each starts with the once-per-process old-format check still to run), on a fake clock.
#include "support/KGInputDebugLog.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/sim/FakeClock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumivane;
using namespace std::chrono_literals;
namespace Log = KGInputDebugLog;

namespace {

const std::string kStamp = "2026-12-13T11:28:46Z";

std::string readText(const std::filesystem::path& p) {
    auto bytes = readWholeFile(p);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<absent>";
}

void writeText(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

mode_t modeOf(const std::filesystem::path& p) {
    struct stat info {};
    return ::stat(p.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::string line(std::string_view text) {
    return kStamp + " " + std::string(text) + "\n";
}

class InputDebugLog : public ::testing::Test {
protected:
    InputDebugLog() {
        clock.setWall(std::chrono::system_clock::from_time_t(1797161326)); // kStamp
        Log::setClock(&clock);
    }
    ~InputDebugLog() override {
        Log::waitUntilWritten();
        Log::setClock(nullptr);
    }
    std::string written() {
        Log::waitUntilWritten();
        return readText(Log::url());
    }

    FakeClock clock;
    const std::string marker = line(Log::formatMarker);
};

} // namespace

TEST_F(InputDebugLog, FirstWriteGivesTheMarkerThenTheLineUnderOneStampInAPrivateFile) {
    EXPECT_EQ(Log::url(), paths::appSupportDir() / "Logs" / "input-debug.log");
    Log::log("first");
    Log::log("second\nforged");
    EXPECT_EQ(written(), marker + line("first") + line("second⏎forged"));
    EXPECT_EQ(modeOf(Log::url().parent_path()), 0700u);
    EXPECT_EQ(modeOf(Log::url()), 0600u);
}

TEST_F(InputDebugLog, ALogOfOneMebibyteIsRotatedAtTheNextWriteAndOneByteLessIsNot) {
    const std::string start = marker + "earlier\n";
    for (const size_t size : {Log::kRotationSize - 1, Log::kRotationSize}) {
        SCOPED_TRACE(size);
        std::filesystem::remove(Log::oldURL());
        const std::string before = start + std::string(size - start.size() - 1, 'x') + "\n";
        writeText(Log::url(), before);
        Log::log("next");
        if (size < Log::kRotationSize) {
            EXPECT_EQ(written(), before + line("next"));
            EXPECT_FALSE(std::filesystem::exists(Log::oldURL()));
            continue;
        }
        EXPECT_EQ(written(), marker +
                                 line("log rotated at 1048576 bytes; the part before is input-debug.log.old, "
                                      "and any older part was removed") +
                                 line("next"));
        EXPECT_EQ(readText(Log::oldURL()), before);
        EXPECT_EQ(modeOf(Log::url()), 0600u);
    }
}

TEST_F(InputDebugLog, ARotationThatCannotMoveTheLogStartsItOverWithItsNote) {
    Log::removeOldFormat(); // done with, so the folder below is not taken for an earlier format
    Log::waitUntilWritten();
    writeText(Log::url(), marker + std::string(Log::kRotationSize, 'x'));
    ::chmod(Log::url().c_str(), 0644);
    // A non-empty folder where the older part goes can be neither removed nor replaced.
    writeText(Log::oldURL() / "keep", "k");
    Log::log("next");
    EXPECT_EQ(written(),
              marker + line("log started over: input-debug.log.old could not be replaced") + line("next"));
    EXPECT_EQ(modeOf(Log::url()), 0600u);
}

TEST_F(InputDebugLog, AnEarlierFormatIsRemovedOncePerProcessAndALaterOneIsKept) {
    const std::string removed =
        line("removed an input log from an earlier version (it could hold key codes)");
    writeText(Log::url(), "hello\nkey 40 pressed\n");
    writeText(Log::oldURL(), "\n" + marker + "kept\n"); // its first line holds the marker
    Log::removeOldFormat();
    EXPECT_EQ(written(), marker + removed);
    EXPECT_EQ(readText(Log::oldURL()), "\n" + marker + "kept\n");

    writeText(Log::url(), "hello\n");
    Log::removeOldFormat();
    Log::log("later");
    EXPECT_EQ(written(), "hello\n" + line("later"));
}

// FIFOs where the logs belong: the start's check does not wait on them and takes them for logs of
// no known format. (Were it to wait, writers that come and go let it end.)
TEST_F(InputDebugLog, TheStartUpCheckDoesNotWaitOnAFifoInTheLogsPlace) {
    std::filesystem::create_directories(Log::url().parent_path());
    for (const auto& file : {Log::url(), Log::oldURL()})
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    Log::removeOldFormat();
    auto checked = std::async(std::launch::async, [] { Log::waitUntilWritten(); });
    const bool byItself = checked.wait_for(10s) == std::future_status::ready;
    while (checked.wait_for(50ms) != std::future_status::ready)
        for (const auto& file : {Log::url(), Log::oldURL()})
            if (const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); writer >= 0)
                ::close(writer);
    EXPECT_TRUE(byItself) << "waited on a FIFO";
    EXPECT_EQ(written(),
              marker + line("removed an input log from an earlier version (it could hold key codes)"));
    EXPECT_FALSE(std::filesystem::exists(Log::oldURL()));
}

TEST_F(InputDebugLog, WithoutTheStartUpCheckTheFirstLineRemovesAnEarlierFormat) {
    // The marker only past the first 256 bytes: of the earlier format all the same.
    writeText(Log::url(), std::string(300, 'h') + marker);
    writeText(Log::oldURL(), "\xff\xfe not text\n");
    Log::log("first");
    EXPECT_EQ(written(), marker +
                             line("removed an input log from an earlier version (it could hold key codes)") +
                             line("first"));
    EXPECT_FALSE(std::filesystem::exists(Log::oldURL()));
}

TEST_F(InputDebugLog, ALineThatCannotBeWrittenIsLostAloneAndTheNextTriesAgain) {
    std::filesystem::create_directories(Log::url() / "in the way");
    Log::log("lost");
    Log::waitUntilWritten();
    std::filesystem::remove_all(Log::url());
    Log::log("kept");
    EXPECT_EQ(written(), marker + line("kept"));
}

TEST(InputDebugLogMode, DetailedOnlyWhenTheVariableIsExactlyOne) {
    const std::pair<const char*, bool> cases[] = {{nullptr, false}, {"", false},   {"true", false},
                                                  {" 1", false},    {"1 ", false}, {"0", false},
                                                  {"1", true}};
    for (const auto& [value, detailed] : cases)
        EXPECT_EQ(Log::detailedFor(value), detailed) << (value ? value : "(unset)");
}

TEST(InputDebugLogMode, TheVariableIsReadOnce) {
    ::setenv("QEL_INPUT_DEBUG", " 1", 1);
    EXPECT_FALSE(Log::detailed());
    ::setenv("QEL_INPUT_DEBUG", "1", 1);
    EXPECT_FALSE(Log::detailed());
    ::unsetenv("QEL_INPUT_DEBUG");
}

TEST(InputTallyTest, TheClosingEventCountsInItsWindowAndTheNextOpensANewOne) {
    InputTally tally;
    EXPECT_EQ(tally.add(0, 10), std::nullopt);
    EXPECT_EQ(tally.add(3, 10), std::nullopt);
    EXPECT_EQ(tally.add(10, 10), "input: 3 events from the iMac in 10 s");
    EXPECT_EQ(tally.windowStart, std::nullopt);
    EXPECT_EQ(tally.add(11, 10), std::nullopt);
    EXPECT_EQ(tally.add(21.5, 10), "input: 2 events from the iMac in 11 s"); // halves away from zero
}

TEST_F(InputDebugLog, ReceivedEventsGiveOneTallyLinePerWindowOnTheLogsClock) {
    for (int i = 0; i < 12; ++i) {
        Log::countReceivedEvent();
        Log::waitUntilWritten(); // stamped when written: before the clock moves on
        clock.advance(2s);
    }
    // Windows closed by the events at 10 s and 22 s.
    EXPECT_EQ(written(), "2026-12-13T11:28:56Z " + std::string(Log::formatMarker) + "\n" +
                             "2026-12-13T11:28:56Z input: 6 events from the iMac in 10 s\n" +
                             "2026-12-13T11:29:08Z input: 6 events from the iMac in 10 s\n");
}

TEST(InjectionStateLine, DetailedLogsMouseMoves1To20AndEvery100thAndEveryOtherKind) {
    std::vector<size_t> logged;
    for (size_t call = 1; call <= 250; ++call)
        if (Log::injectionStateLine("mouseMove", true, 0, [] { return true; })) logged.push_back(call);
    std::vector<size_t> expected;
    for (size_t call = 1; call <= 20; ++call)
        expected.push_back(call);
    expected.insert(expected.end(), {100, 200});
    EXPECT_EQ(logged, expected);
    for (const char* context : {"key", "mouseButton", "scroll", "key"})
        EXPECT_EQ(Log::injectionStateLine(context, true, 0, [] { return false; }),
                  "sender input injection state trusted=false context=" + std::string(context));
}

TEST(InjectionStateLine, SummaryLooksAtTheTrustAtMostEveryFiveSecondsAndLogsOnlyAChange) {
    bool trusted = true;
    int looks = 0;
    auto at = [&](double now) {
        return Log::injectionStateLine("key", false, now, [&] {
            ++looks;
            return trusted;
        });
    };
    EXPECT_EQ(at(100), "sender input injection trusted=true");
    trusted = false;
    EXPECT_EQ(at(104.9), std::nullopt);
    EXPECT_EQ(looks, 1);
    EXPECT_EQ(at(105), "sender input injection trusted=false");
    EXPECT_EQ(at(111), std::nullopt); // looked at, unchanged
    EXPECT_EQ(looks, 3);
}

TEST(InputDebugLines, SummaryModeLeavesShortcutsAndErrorTextsOut) {
    EXPECT_EQ(Log::bindingLine("⌃⌘K", "⌘C", true), "binding MATCH: trigger=⌃⌘K -> inject ⌘C");
    EXPECT_EQ(Log::bindingLine("⌃⌘K", "⌘C", false), "binding matched; injecting its shortcut");
    EXPECT_EQ(Log::injectErrorLine("key code 8 using {command down}: no key", true),
              "system-events inject error: key code 8 using {command down}: no key");
    EXPECT_EQ(Log::injectErrorLine("key code 8 using {command down}: no key", false),
              "system-events inject error ?");
}
