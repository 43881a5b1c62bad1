#include "platform/AtomicFile.h"

#include "BeforeRename.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumivane;

namespace {
std::string readText(const std::filesystem::path& p) {
    auto bytes = readWholeFile(p);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<absent>";
}
} // namespace

TEST(AtomicFile, CrashBetweenWriteAndRenameLeavesTheOldFileIntact) {
    testkit::TempDir dir;
    auto path = dir.path() / "item";
    ASSERT_TRUE(writeFileAtomically(path, std::string("old contents"), 0600));

    // The child process dies after the new bytes are on disk but before the rename.
    EXPECT_EXIT(
        {
            testkit::BeforeRename dies([](const std::filesystem::path&) { ::_exit(3); });
            writeFileAtomically(path, std::string(1 << 20, 'n'), 0600);
        },
        ::testing::ExitedWithCode(3), "");

    EXPECT_EQ(readText(path), "old contents");
}

TEST(AtomicFile, NewFilesGetTheirModeAndReplaceTheOldOne) {
    testkit::TempDir dir;
    auto path = dir.path() / "item";
    ASSERT_TRUE(writeFileAtomically(path, std::string("one"), 0600));
    ASSERT_TRUE(writeFileAtomically(path, std::string("two"), 0644));
    EXPECT_EQ(readText(path), "two");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // No temporary files are left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(AtomicFile, FailuresAreReportedAndReadsRefuseLinks) {
    testkit::TempDir dir;
    std::string error;
    EXPECT_FALSE(writeFileAtomically(dir.path() / "missing/item", std::string("x"), 0600, &error));
    EXPECT_NE(error.find("temporary"), std::string::npos);

    ASSERT_TRUE(writeFileAtomically(dir.path() / "target", std::string("secret"), 0600));
    std::filesystem::create_symlink(dir.path() / "target", dir.path() / "link");
    EXPECT_FALSE(readWholeFile(dir.path() / "link", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(readWholeFile(dir.path() / "nothing", &error));
    EXPECT_TRUE(error.empty()) << "a missing file is not an error";
}

TEST(AtomicFile, EnsureDirectorySetsTheModeOfAnExistingFolder) {
    testkit::TempDir dir;
    auto sub = dir.path() / "a/b";
    ASSERT_TRUE(ensureDirectory(sub, 0755));
    ASSERT_TRUE(ensureDirectory(sub, 0700));
    struct stat st {};
    ASSERT_EQ(::stat(sub.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}
