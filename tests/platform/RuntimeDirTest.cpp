// The private runtime folder (the single-instance socket's home): under $XDG_RUNTIME_DIR, or
// without it a folder no other account can make first; refused with a mending line when it is
// not private to this user.
#include "platform/Paths.h"

#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumivane;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kOtherUser = 65534; // nobody; the tests run as root, which may give files away

unsigned modeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

uid_t ownerOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
}

// Each test's own $TMPDIR and (unless a test unsets it) $XDG_RUNTIME_DIR.
class RuntimeDir : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"TMPDIR", "XDG_RUNTIME_DIR"})
            if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
        fs::create_directory(temp.path() / "tmp");
        fs::create_directory(temp.path() / "run");
        fs::permissions(temp.path() / "run", fs::perms::owner_all);
        ::setenv("TMPDIR", (temp.path() / "tmp").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (temp.path() / "run").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("TMPDIR");
        ::unsetenv("XDG_RUNTIME_DIR");
        for (const auto& [name, value] : saved_)
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    fs::path record() const { return paths::cacheDir() / "runtime-folder"; }
    std::string recorded() const {
        std::ifstream in(record());
        std::string line;
        std::getline(in, line);
        return line;
    }

    testkit::TempHome home;
    testkit::TempDir temp;
    std::vector<std::pair<std::string, std::string>> saved_;
};

} // namespace

TEST_F(RuntimeDir, UnderXdgRuntimeDirItIsAPrivateFolderOfOurs) {
    std::string error;
    const auto folder = paths::runtimeDir(&error);
    ASSERT_TRUE(folder) << error;
    EXPECT_EQ(*folder, temp.path() / "run" / "lumivane");
    EXPECT_EQ(modeOf(*folder), 0700u);
    EXPECT_EQ(ownerOf(*folder), ::getuid());
}

// What another account, or a careless chmod, can leave in the folder's place: each refused with
// a line that says which and how to mend it. Without $XDG_RUNTIME_DIR the old predictable name
// is in the same hands, and no longer matters.
TEST_F(RuntimeDir, AFolderOfAnotherUserOrOpenToOthersIsRefusedWithTheMend) {
    struct Case {
        const char* what;
        uid_t owner;
        fs::perms mode;
        const char* says;
    };
    const Case cases[] = {
        {"another user's", kOtherUser, fs::perms::owner_all, "belongs to another user"},
        {"group-writable", ::getuid(), fs::perms::owner_all | fs::perms::group_all, "chmod 700"},
        {"readable by others", ::getuid(), fs::perms::owner_all | fs::perms::others_read, "chmod 700"},
    };
    const fs::path folder = temp.path() / "run" / "lumivane";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directory(folder);
        ASSERT_EQ(::chown(folder.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        fs::permissions(folder, c.mode);
        std::string error;
        EXPECT_FALSE(paths::runtimeDir(&error));
        EXPECT_NE(error.find(folder.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(ownerOf(folder), c.owner); // left as it was found
        fs::remove(folder);

        ::unsetenv("XDG_RUNTIME_DIR");
        const fs::path predictable = temp.path() / "tmp" / ("lumivane-" + std::to_string(::getuid()));
        fs::create_directory(predictable);
        ASSERT_EQ(::chown(predictable.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        fs::permissions(predictable, c.mode);
        const auto fallback = paths::runtimeDir(&error);
        ASSERT_TRUE(fallback) << error;
        EXPECT_NE(*fallback, predictable);
        fs::remove(predictable);
        ::setenv("XDG_RUNTIME_DIR", (temp.path() / "run").c_str(), 1);
    }
}

TEST_F(RuntimeDir, WithoutXdgRuntimeDirEveryStartFindsTheOneRecordedFolder) {
    ::unsetenv("XDG_RUNTIME_DIR");
    std::string error;
    const auto first = paths::runtimeDir(&error);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(first->parent_path(), temp.path() / "tmp");
    EXPECT_TRUE(first->filename().string().starts_with("lumivane-" + std::to_string(::getuid()) + "-"));
    EXPECT_EQ(first->filename().string().size(),
              ("lumivane-" + std::to_string(::getuid()) + "-XXXXXX").size());
    EXPECT_EQ(modeOf(*first), 0700u);
    EXPECT_EQ(recorded(), first->string());
    EXPECT_EQ(modeOf(record()), 0600u);
    EXPECT_EQ(modeOf(paths::cacheDir()), 0700u);
    EXPECT_EQ(paths::runtimeDir(&error), first);

    // A cleaner took the folder away: a new one is made and recorded.
    fs::remove(*first);
    const auto second = paths::runtimeDir(&error);
    ASSERT_TRUE(second) << error;
    EXPECT_EQ(recorded(), second->string());
    EXPECT_EQ(modeOf(*second), 0700u);

    // Someone else made a folder under the recorded name: it is left alone for a new one.
    fs::remove(*second);
    fs::create_directory(*second);
    ASSERT_EQ(::chown(second->c_str(), kOtherUser, static_cast<gid_t>(-1)), 0);
    const auto third = paths::runtimeDir(&error);
    ASSERT_TRUE(third) << error;
    EXPECT_NE(*third, *second);
    EXPECT_EQ(ownerOf(*third), ::getuid());
    EXPECT_EQ(recorded(), third->string());
}
