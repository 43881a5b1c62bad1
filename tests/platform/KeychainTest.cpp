#include "platform/Keychain.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/linux/FileKeychain.h"
#include "platform/sim/FailingKeychain.h"
#include "platform/sim/MemoryKeychain.h"

#include "BeforeRename.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace lumivane;

namespace {
const std::string kService = "com.vellacor.lumivane.pairing";

std::vector<uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

std::string text(const SecretBytes& data) {
    return {data.data(), data.data() + data.size()};
}

mode_t modeOf(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// Selects a backend for the C functions and restores the default afterwards.
class CurrentKeychain {
public:
    explicit CurrentKeychain(std::shared_ptr<Keychain> k) { previous_ = Keychain::setCurrent(std::move(k)); }
    ~CurrentKeychain() { Keychain::setCurrent(previous_); }

private:
    std::shared_ptr<Keychain> previous_;
};

struct Backend {
    const char* name;
    std::function<std::shared_ptr<Keychain>()> make;
};
void PrintTo(const Backend& backend, std::ostream* os) {
    *os << backend.name;
}

class KeychainContract : public ::testing::TestWithParam<Backend> {
protected:
    testkit::TempHome home;
    std::shared_ptr<Keychain> keychain = GetParam().make();
};
} // namespace

TEST_P(KeychainContract, ItemsAreAddedReadUpdatedAndDeletedWithDistinctStatuses) {
    SecretBytes data;
    std::string label;
    EXPECT_EQ(keychain->copy(kService, "identity", data), errSecItemNotFound);
    EXPECT_EQ(keychain->update(kService, "identity", "l", bytes("x")), errSecItemNotFound);
    EXPECT_EQ(keychain->remove(kService, "identity"), errSecItemNotFound);

    ASSERT_EQ(keychain->add(kService, "identity", "first", bytes("one")), errSecSuccess);
    EXPECT_EQ(keychain->add(kService, "identity", "again", bytes("two")), errSecDuplicateItem);
    ASSERT_EQ(keychain->copy(kService, "identity", data), errSecSuccess);
    EXPECT_EQ(text(data), "one");

    ASSERT_EQ(keychain->update(kService, "identity", "second", bytes("three")), errSecSuccess);
    ASSERT_EQ(keychain->copy(kService, "identity", data), errSecSuccess);
    EXPECT_EQ(text(data), "three");
    ASSERT_EQ(keychain->copyLabel(kService, "identity", label), errSecSuccess);
    EXPECT_EQ(label, "second");

    // Services are separate name spaces.
    EXPECT_EQ(keychain->copy("other.service", "identity", data), errSecItemNotFound);

    EXPECT_EQ(keychain->remove(kService, "identity"), errSecSuccess);
    EXPECT_EQ(keychain->copy(kService, "identity", data), errSecItemNotFound);
}

TEST_P(KeychainContract, AccountsAreListedSortedAndOddNamesSurvive) {
    std::vector<std::string> accounts;
    EXPECT_EQ(keychain->accounts(kService, accounts), errSecItemNotFound);
    const std::vector<std::string> names = {"peer.b", ".hidden", "a/b", "..", "naïve name", "%41", "peer.a"};
    for (const auto& name : names)
        ASSERT_EQ(keychain->add(kService, name, name, bytes(name)), errSecSuccess) << name;
    ASSERT_EQ(keychain->add("other.service", "zzz", "", bytes("")), errSecSuccess);

    ASSERT_EQ(keychain->accounts(kService, accounts), errSecSuccess);
    auto expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(accounts, expected);
    for (const auto& name : names) {
        SecretBytes data;
        ASSERT_EQ(keychain->copy(kService, name, data), errSecSuccess) << name;
        EXPECT_EQ(text(data), name);
    }
    // An empty item is still an item.
    SecretBytes empty;
    EXPECT_EQ(keychain->copy("other.service", "zzz", empty), errSecSuccess);
    EXPECT_TRUE(empty.empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, KeychainContract,
                         ::testing::Values(Backend{"File", [] { return std::make_shared<FileKeychain>(); }},
                                           Backend{"Memory",
                                                   [] { return std::make_shared<MemoryKeychain>(); }}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(FileKeychain, ItemsLiveUnderThePrivateDataFolder) {
    testkit::TempHome home;
    FileKeychain keychain;
    ASSERT_EQ(keychain.add(kService, "identity", "Lumivane pairing key", bytes("secret")), errSecSuccess);

    const auto item = keychain.itemPath(kService, "identity");
    EXPECT_EQ(item, paths::keychainDir() / kService / "identity");
    EXPECT_EQ(modeOf(paths::keychainDir()), 0700u);
    EXPECT_EQ(modeOf(item.parent_path()), 0700u);
    EXPECT_EQ(modeOf(item), 0600u);
    ASSERT_EQ(keychain.update(kService, "identity", "Lumivane pairing key", bytes("newer")), errSecSuccess);
    EXPECT_EQ(modeOf(item), 0600u);

    // A folder left open by someone else is closed again on the next write.
    ::chmod(item.parent_path().c_str(), 0755);
    ASSERT_EQ(keychain.add(kService, "peer.x", "", bytes("p")), errSecSuccess);
    EXPECT_EQ(modeOf(item.parent_path()), 0700u);
}

TEST(FileKeychain, CrashBetweenWriteAndRenameKeepsTheOldItem) {
    testkit::TempHome home;
    FileKeychain keychain;
    ASSERT_EQ(keychain.add(kService, "identity", "label", bytes("old key")), errSecSuccess);

    EXPECT_EXIT(
        {
            testkit::BeforeRename dies([](const std::filesystem::path&) { ::_exit(7); });
            keychain.update(kService, "identity", "label", bytes("new key"));
        },
        ::testing::ExitedWithCode(7), "");

    SecretBytes data;
    ASSERT_EQ(keychain.copy(kService, "identity", data), errSecSuccess);
    EXPECT_EQ(text(data), "old key");
    // The abandoned temporary file is not taken for an item.
    std::vector<std::string> accounts;
    ASSERT_EQ(keychain.accounts(kService, accounts), errSecSuccess);
    EXPECT_EQ(accounts, std::vector<std::string>{"identity"});
}

TEST(FileKeychain, LinksAndDamagedFilesAreRefused) {
    testkit::TempHome home;
    FileKeychain keychain;
    ASSERT_EQ(keychain.add(kService, "real", "", bytes("secret")), errSecSuccess);
    const auto dir = keychain.itemPath(kService, "real").parent_path();
    SecretBytes data;

    std::filesystem::create_symlink(dir / "real", dir / "link");
    EXPECT_EQ(keychain.copy(kService, "link", data), errSecIO);

    struct Case {
        const char* name;
        std::string contents;
    };
    const Case cases[] = {
        {"short", "LVK"},
        {"badmagic", std::string("XXXX\x01\0\0\0\0\0\0", 11)},
        {"badversion", std::string("LVKC\x02\0\0\0\0\0\0", 11)},
        {"labelpastend", std::string("LVKC\x01\0\x09\0\0\0\0", 11)},
        {"datapastend", std::string("LVKC\x01\0\0\0\0\0\x05xy", 13)},
        {"trailing", std::string("LVKC\x01\0\0\0\0\0\x01xy", 13)},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(writeFileAtomically(dir / c.name, c.contents, 0600));
        EXPECT_EQ(keychain.copy(kService, c.name, data), errSecDecode) << c.name;
    }
    std::filesystem::resize_file(dir / "real", FileKeychain::kMaxItemFile + 1);
    EXPECT_EQ(keychain.copy(kService, "real", data), errSecDecode);
}

TEST(FileKeychain, AFileWhereTheFolderShouldBeIsAnError) {
    testkit::TempHome home;
    std::filesystem::create_directories(paths::keychainDir());
    ASSERT_TRUE(writeFileAtomically(paths::keychainDir() / kService, std::string("x"), 0600));
    FileKeychain keychain;
    std::vector<std::string> accounts;
    EXPECT_EQ(keychain.add(kService, "identity", "", bytes("k")), errSecIO);
    EXPECT_EQ(keychain.accounts(kService, accounts), errSecIO);
}

TEST(KeychainCalls, CopyTellsOversizedFromMissingAndChecksArguments) {
    CurrentKeychain selected(std::make_shared<MemoryKeychain>());
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(lumivane_keychain_add("s", "a", "label", data, sizeof data), errSecSuccess);

    uint8_t out[8] = {};
    size_t length = 0;
    EXPECT_EQ(lumivane_keychain_copy("s", "a", out, 4, &length), errSecSuccess);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(out[0], 0) << "nothing is copied when it does not fit";
    EXPECT_EQ(lumivane_keychain_copy("s", "a", out, sizeof out, &length), errSecSuccess);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(out[4], 5);
    EXPECT_EQ(lumivane_keychain_copy("s", "missing", out, sizeof out, &length), errSecItemNotFound);

    EXPECT_EQ(lumivane_keychain_copy(nullptr, "a", out, sizeof out, &length), errSecParam);
    EXPECT_EQ(lumivane_keychain_copy("s", "", out, sizeof out, &length), errSecParam);
    EXPECT_EQ(lumivane_keychain_copy("s", "a", nullptr, 4, &length), errSecParam);
    EXPECT_EQ(lumivane_keychain_add("s", "b", nullptr, nullptr, 3), errSecParam);
    EXPECT_EQ(lumivane_keychain_update("s", nullptr, "", data, 1), errSecParam);
    EXPECT_EQ(lumivane_keychain_delete("s", nullptr), errSecParam);
    EXPECT_EQ(lumivane_keychain_list_accounts("s", nullptr, nullptr), errSecParam);
}

TEST(KeychainCalls, ListingWalksAccountsUntilTheCallbackStops) {
    CurrentKeychain selected(std::make_shared<MemoryKeychain>());
    for (const char* a : {"c", "a", "b"})
        ASSERT_EQ(lumivane_keychain_add("s", a, "", nullptr, 0), errSecSuccess);
    struct Walk {
        std::vector<std::string> seen;
        size_t stopAfter;
    };
    auto collect = [](void* context, const char* account) {
        auto* walk = static_cast<Walk*>(context);
        walk->seen.emplace_back(account);
        return walk->seen.size() >= walk->stopAfter ? 1 : 0;
    };
    Walk all{{}, 99}, two{{}, 2};
    EXPECT_EQ(lumivane_keychain_list_accounts("s", collect, &all), errSecSuccess);
    EXPECT_EQ(all.seen, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(lumivane_keychain_list_accounts("s", collect, &two), errSecSuccess);
    EXPECT_EQ(two.seen, (std::vector<std::string>{"a", "b"}));
    Walk none{{}, 99};
    EXPECT_EQ(lumivane_keychain_list_accounts("empty", collect, &none), errSecItemNotFound);
    EXPECT_TRUE(none.seen.empty());
}

TEST(KeychainCalls, TheSelectedBackendIsUsedAndTheFileOneIsTheDefault) {
    testkit::TempHome home;
    const uint8_t key[3] = {9, 9, 9};
    {
        auto failing = std::make_shared<FailingKeychain>();
        CurrentKeychain selected(failing);
        size_t length = 0;
        EXPECT_EQ(lumivane_keychain_add("s", "a", "", key, 3), errSecInteractionNotAllowed);
        EXPECT_EQ(lumivane_keychain_copy("s", "a", nullptr, 0, &length), errSecInteractionNotAllowed);

        failing->fail(FailingKeychain::Operation::Delete, errSecInvalidOwnerEdit);
        failing->heal(FailingKeychain::Operation::Add);
        failing->heal(FailingKeychain::Operation::DeleteByReference);
        ASSERT_EQ(lumivane_keychain_add("s", "a", "", key, 3), errSecSuccess);
        EXPECT_EQ(lumivane_keychain_delete("s", "a"), errSecInvalidOwnerEdit);
        EXPECT_EQ(lumivane_keychain_delete_by_reference("s", "a"), errSecSuccess);
        EXPECT_EQ(lumivane_keychain_delete_by_reference("s", "a"), errSecItemNotFound);
    }
    ASSERT_EQ(lumivane_keychain_add(kService.c_str(), "identity", "", key, 3), errSecSuccess);
    EXPECT_TRUE(std::filesystem::exists(paths::keychainDir() / kService / "identity"));
}
