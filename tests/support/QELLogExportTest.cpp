#include "support/QELLogExport.h"

#include "platform/AtomicFile.h"
#include "platform/sim/MemoryUnifiedLog.h"
#include "support/LogTimestamp.h"
#include "support/QELLogFile.h"
#include "testing/EventLoop.h"
#include "testing/TempHome.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace lumivane;
using namespace std::chrono;
namespace X = lumivane::QELLogExport;

namespace {
class ReportTest : public ::testing::Test {
protected:
    std::shared_ptr<MemoryUnifiedLog> log = std::make_shared<MemoryUnifiedLog>();
    testkit::TempDir dir;
    QELLogFile file{dir.path() / "Logs"};
    system_clock::time_point now = system_clock::now();

    void SetUp() override { UnifiedLog::setShared(log); }
    void TearDown() override { UnifiedLog::setShared(nullptr); }

    void entry(std::string subsystem, std::string message, system_clock::time_point date,
               std::string sender = "lumivane") {
        log->add({date, std::move(subsystem), "qel", std::move(sender), std::move(message)});
    }
    std::string line(system_clock::time_point date, const std::string& message) {
        return logtime::timeOfDay(date) + " " + message;
    }
};

std::string readExportText(const std::filesystem::path& p) {
    auto bytes = readWholeFile(p);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<absent>";
}

struct FixedDialog : QELReportSaveDialog {
    std::optional<std::filesystem::path> answer;
    std::string askedName;
    std::optional<std::filesystem::path> chooseLocation(const std::string& suggestedName) override {
        askedName = suggestedName;
        return answer;
    }
};

struct RecordingRevealer : QELFileRevealer {
    std::vector<std::filesystem::path> revealed;
    void reveal(const std::filesystem::path& f) override { revealed.push_back(f); }
};

} // namespace

TEST_F(ReportTest, UnifiedPartKeepsOwnSubsystemsAndFoundationPlainLinesInOrder) {
    entry("com.vellacor.lumivane", "[qel] note", now - minutes(5));
    entry("com.kestrelgate.sender", "connect: dialling", now - minutes(4));
    entry("", "Lumivane: plain", now - minutes(3), "Foundation");
    entry("", "someone else's plain line", now - minutes(3), "libfoo");
    entry("com.apple.network", "not ours", now - minutes(2));
    entry("com.vellacor.lumivane", "too old", now - minutes(31));

    EXPECT_EQ(X::recentLines(30, *log, now),
              (std::vector<std::string>{line(now - minutes(5), "[qel] note"),
                                        line(now - minutes(4), "connect: dialling"),
                                        line(now - minutes(3), "Lumivane: plain")}));
}

TEST_F(ReportTest, ExactRepeatsAreListedOnceAndOnlyTheNewest3000Remain) {
    entry("com.vellacor.lumivane", "same", now - seconds(10));
    entry("com.vellacor.lumivane", "same", now - seconds(10));
    entry("com.vellacor.lumivane", "same", now - seconds(9));
    auto lines = X::recentLines(30, *log, now);
    EXPECT_EQ(lines,
              (std::vector<std::string>{line(now - seconds(10), "same"), line(now - seconds(9), "same")}));

    for (int i = 0; i < 4000; ++i)
        entry("com.vellacor.lumivane", "n" + std::to_string(i), now - seconds(8));
    lines = X::recentLines(30, *log, now);
    ASSERT_EQ(lines.size(), 3000u);
    EXPECT_EQ(lines.front(), line(now - seconds(8), "n1000"));
    EXPECT_EQ(lines.back(), line(now - seconds(8), "n3999"));
}

TEST_F(ReportTest, UnreadableStoreGivesOneErrorLineAndTheFileSectionStillFollows) {
    log->failReadsWith("store is closed");
    file.append("[qel] from the file", now - seconds(5));
    const std::string text = X::reportText("Header", *log, file, now);
    EXPECT_EQ(text, "Header\n(could not read the log: store is closed)\n\nFrom " + file.url().string() +
                        " (last 30 minutes, lines not shown above):\n" +
                        line(now - seconds(5), "[qel] from the file"));
}

TEST(QELLogExportCombined, FileSectionHoldsOnlyUnseenLinesCappedAt3000) {
    const std::vector<std::string> unified{"10:00:00.000 a", "10:00:01.000 b"};
    EXPECT_EQ(X::combined(unified, {"10:00:00.000 a"}, "/l/sender.log"), unified);
    EXPECT_EQ(X::combined(unified, {}, "/l/sender.log"), unified);

    const auto withExtra =
        X::combined(unified, {"10:00:00.000 a", "10:00:02.000 c", "10:00:02.000 c"}, "/l/s.log");
    EXPECT_EQ(withExtra, (std::vector<std::string>{"10:00:00.000 a", "10:00:01.000 b", "",
                                                   "From /l/s.log (last 30 minutes, lines not shown above):",
                                                   "10:00:02.000 c", "10:00:02.000 c"}));

    std::vector<std::string> many;
    for (int i = 0; i < 4000; ++i)
        many.push_back("f" + std::to_string(i));
    const auto capped = X::combined({}, many, "/l/s.log");
    ASSERT_EQ(capped.size(), 3002u);
    EXPECT_EQ(capped[2], "f1000");
    EXPECT_EQ(capped.back(), "f3999");
}

TEST_F(ReportTest, ReportEndsWithTheLastUnifiedLineWhenTheFileHasNothingNew) {
    const auto date = now - minutes(1);
    entry("com.vellacor.lumivane", "[qel] shared note", date);
    file.append("[qel] shared note", date); // the same note, same millisecond: not repeated
    file.append("[qel] older than the report", now - minutes(40));
    EXPECT_EQ(X::reportText("Header line", *log, file, now),
              "Header line\n" + line(date, "[qel] shared note"));
}

TEST_F(ReportTest, SaveWritesTheReportPrivatelyAndRevealsIt) {
    entry("com.vellacor.lumivane", "[qel] about to save", now - seconds(2));
    FixedDialog dialog;
    dialog.answer = dir.path() / "out" / "Lumivane report.txt";
    std::filesystem::create_directories(dialog.answer->parent_path());
    auto revealer = std::make_shared<RecordingRevealer>();
    std::optional<std::optional<std::filesystem::path>> outcome;

    X::save("This computer: test", "Lumivane report.txt", dialog, revealer,
            [&](auto saved) { outcome = saved; });
    ASSERT_TRUE(testkit::spinUntil([&] { return outcome.has_value(); }));

    EXPECT_EQ(dialog.askedName, "Lumivane report.txt");
    EXPECT_EQ(*outcome, dialog.answer);
    EXPECT_EQ(revealer->revealed, std::vector<std::filesystem::path>{*dialog.answer});
    EXPECT_EQ(readExportText(*dialog.answer),
              "This computer: test\n" + line(now - seconds(2), "[qel] about to save"));
    EXPECT_EQ(std::filesystem::status(*dialog.answer).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(ReportTest, CancelledDialogDoesNothingAndAFailedWriteIsNotedNotRevealed) {
    FixedDialog dialog;
    auto revealer = std::make_shared<RecordingRevealer>();
    bool called = false;
    X::save("h", "Lumivane report.txt", dialog, revealer, [&](auto) { called = true; });
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);

    dialog.answer = dir.path() / "missing-folder" / "report.txt";
    std::optional<std::optional<std::filesystem::path>> outcome;
    X::save("h", "Lumivane report.txt", dialog, revealer, [&](auto saved) { outcome = saved; });
    ASSERT_TRUE(testkit::spinUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->has_value());
    EXPECT_TRUE(revealer->revealed.empty());
    bool noted = false;
    for (const auto& e : log->all())
        noted |= e.message.starts_with("[qel] could not save the report: ");
    EXPECT_TRUE(noted);
}

TEST(QELLogExportHeader, ThisComputerAndReceiverLines) {
    EXPECT_EQ(X::thisComputerLine("", "x86_64", false), "This computer: ? x86_64 (native)");
    EXPECT_EQ(X::thisComputerLine("MacBookPro18,1", "aarch64", true),
              "This computer: MacBookPro18,1 aarch64 (Rosetta)");
    EXPECT_FALSE(X::machineArchitecture().empty());

    QELReceiverFacts bare{"Studio", "1.4", false, "5120 × 2880", "", "", ""};
    EXPECT_EQ(X::receiverLine(bare), "Receiver: Studio version=1.4 hevc=false panel=5120 × 2880 tb=no");
    QELReceiverFacts full{"Kitchen\niMac", "2.0", true, "4480 × 2520", "169.254.3.4", "iMac20,1", "14.5"};
    EXPECT_EQ(
        X::receiverLine(full),
        "Receiver: Kitchen⏎iMac version=2.0 hevc=true panel=4480 × 2520 tb=yes model=iMac20,1 macOS=14.5");
}

TEST(QELLogExportSystem, NamedValuesStayInsideProcSys) {
    EXPECT_EQ(X::sysctlString("kernel.ostype"), "Linux");
    EXPECT_TRUE(X::sysctlInt("kernel.pid_max").has_value());
    EXPECT_FALSE(X::sysctlInt("kernel.ostype"));
    EXPECT_FALSE(X::sysctlInt("sysctl.proc_translated")); // nothing is translated here
    for (const char* bad : {"", "..", "kernel..ostype", "../etc/passwd", "kernel/ostype", ".kernel"})
        EXPECT_FALSE(X::sysctlString(bad)) << bad;
}
