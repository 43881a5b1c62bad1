// What CI says beside the tests: the cases that skipped, counted from GoogleTest's lines in ctest's
// log whether ctest ran single cases or whole test binaries, and the format check that names every
// file .clang-format would change.
#include "testing/BuildPaths.h"
#include "testing/TempHome.h"
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const fs::path kRoot = lumivane::testkit::sourceFolder();

struct Outcome {
    int exitCode = -1;
    std::string output;
};

Outcome run(const fs::path& directory, const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(directory.string()));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAll().toStdString()};
}

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// ctest's log of one test process: a single case, or a whole binary.
std::string logged(const std::string& name, const std::string& output, const char* result) {
    return "1/2 Testing: " + name + "\n1/2 Test: " + name + "\nCommand: \"/b/bin/some_tests\"\nOutput:\n" +
           "----------------------------------------------------------\n" + output +
           "<end of output>\nTest time =   0.10 "
           "sec\n----------------------------------------------------------\n" +
           result + "\n\n";
}

std::string skipped(const std::string& name, const std::string& reason) {
    return "[ RUN      ] " + name + "\n/src/tests/X.cpp:12: Skipped\n" + reason + "\n\n[  SKIPPED ] " + name +
           " (0 ms)\n";
}

} // namespace

TEST(CiScripts, TheSkippedCasesAreCountedWithTheirReasonsWhetherCtestRanCasesOrBinaries) {
    const lumivane::testkit::TempDir folder;
    const fs::path build = folder.path();
    const std::string oneCase = skipped("Net.Route", "needs a private network namespace") +
                                "[  SKIPPED ] 1 test, listed below:\n[  SKIPPED ] Net.Route\n";
    const std::string wholeBinary =
        skipped("Net.Veth", "needs a private network namespace") +
        "[ RUN      ] Net.Loopback\n[       OK ] Net.Loopback (3 ms)\n" +
        skipped("Avahi.Browse", "no Avahi daemon here: dbus-daemon did not open its socket") +
        "[ RUN      ] Net.Broken\n/src/tests/X.cpp:40: Failure\nExpected equality\n[  FAILED  ] Net.Broken "
        "(1 ms)\n" +
        "[  SKIPPED ] 2 tests, listed below:\n[  SKIPPED ] Net.Veth\n[  SKIPPED ] Avahi.Browse\n";
    write(build / "Testing" / "Temporary" / "LastTest.log",
          "Start testing: Dec 16 00:31 UTC\n" + logged("Net.Route", oneCase, "Test Passed.") +
              logged("some_tests", wholeBinary, "Test Failed."));

    const Outcome summary = run(kRoot, "scripts/test-skips", {QString::fromStdString(build.string())});
    EXPECT_EQ(summary.exitCode, 0) << summary.output;
    EXPECT_NE(summary.output.find("== 3 test cases skipped in " + build.string()), std::string::npos)
        << summary.output;
    EXPECT_NE(summary.output.find("2  needs a private network namespace (Net.Route, Net.Veth)"),
              std::string::npos)
        << summary.output;
    EXPECT_NE(
        summary.output.find("1  no Avahi daemon here: dbus-daemon did not open its socket (Avahi.Browse)"),
        std::string::npos)
        << summary.output;
}

TEST(CiScripts, TheFormatCheckNamesEveryFileThatDoesNotMatchAndPassesWhenAllDo) {
    const lumivane::testkit::TempDir folder;
    const fs::path tree = folder.path();
    fs::create_directories(tree / "scripts");
    fs::copy_file(kRoot / "scripts" / "check-format", tree / "scripts" / "check-format");
    fs::copy_file(kRoot / ".clang-format", tree / ".clang-format");
    write(tree / "src" / "Kept.cpp", "int kept() {\n    return 1;\n}\n");
    write(tree / "src" / "Crooked.h", "int  crooked( ) ;\n");
    write(tree / "notes.txt", "not  code\n");
    ASSERT_EQ(run(tree, "git", {"init", "-q"}).exitCode, 0);
    ASSERT_EQ(run(tree, "git", {"add", "."}).exitCode, 0);

    const Outcome crooked = run(tree, "scripts/check-format", {});
    EXPECT_NE(crooked.exitCode, 0) << crooked.output;
    EXPECT_NE(crooked.output.find("src/Crooked.h"), std::string::npos) << crooked.output;
    EXPECT_EQ(crooked.output.find("Kept.cpp"), std::string::npos) << crooked.output;
    EXPECT_EQ(crooked.output.find("notes.txt"), std::string::npos) << crooked.output;

    const Outcome fixed = run(tree, "scripts/check-format", {"--fix"});
    EXPECT_EQ(fixed.exitCode, 0) << fixed.output;
    const Outcome clean = run(tree, "scripts/check-format", {});
    EXPECT_EQ(clean.exitCode, 0) << clean.output;
}
