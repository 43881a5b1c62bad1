#include "link/QELPairingStore.h"
#include "platform/Keychain.h"
#include "platform/sim/FailingKeychain.h"
#include "platform/sim/MemoryKeychain.h"

#include "LinkLogCapture.h"
#include "platform/UserDefaultsStores.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

using namespace lumivane;

namespace {
using LogCapture = linktest::LinkLogCapture;

std::vector<uint8_t> idBytes(const qel_sec_identity& identity) {
    return {identity.id, identity.id + 16};
}

class PairingStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = Keychain::setCurrent(keychain);
        ASSERT_EQ(qel_sec_global_init(), 0);
    }
    void TearDown() override { Keychain::setCurrent(previous_); }

    // A receiver paired through the store's own peer store, as the secure session would.
    std::string pair(const char* name) {
        qel_sec_identity receiver{};
        EXPECT_EQ(qel_sec_identity_generate(&receiver, name), 0);
        EXPECT_EQ(pairing.store()->save(pairing.store()->ud, receiver.id, receiver.pub, name), 0);
        return QELPairingStore::hex(idBytes(receiver));
    }

    std::string upper(std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), ::toupper);
        return s;
    }

    testkit::TempHome home;
    std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    QELPairingStore pairing{QELPairingStore::kService, defaults, [] { return std::string("Studio Mac"); }};

private:
    std::shared_ptr<Keychain> previous_;
};
} // namespace

TEST(PairingStoreHex, BytesAndTextConvertBothWays) {
    struct Case {
        const char* text;
        std::optional<std::vector<uint8_t>> bytes;
    };
    const Case cases[] = {
        {"", std::vector<uint8_t>{}},
        {"0a0B", std::vector<uint8_t>{0x0A, 0x0B}},
        {"abc", std::vector<uint8_t>{0xAB, 0x0C}},
        {"FF00ff", std::vector<uint8_t>{0xFF, 0x00, 0xFF}},
        {"zz", std::nullopt},
        {"0a0g", std::nullopt},
        {"+1", std::nullopt},
        {"0x", std::nullopt},
        {"ab ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QELPairingStore::data(c.text), c.bytes) << c.text;
    EXPECT_EQ(QELPairingStore::hex(std::vector<uint8_t>{0x00, 0x0A, 0xFF, 0x7B}), "000aff7b");
    EXPECT_EQ(QELPairingStore::hex({}), "");
}

TEST(PairingStorePermission, UnencryptedIsAllowedUnlessAFalseBooleanIsStored) {
    testkit::TempHome home;
    auto& standard = UserDefaults::standard();
    const char* key = QELPairingStore::kAllowUnencryptedKey;
    EXPECT_TRUE(QELPairingStore::allowUnencrypted()) << "absent";
    struct Case {
        const char* what;
        std::function<void()> store;
        bool allowed;
    };
    const Case cases[] = {
        {"false", [&] { standard.setBool(key, false); }, false},
        {"true", [&] { standard.setBool(key, true); }, true},
        {"integer 0", [&] { standard.setInteger(key, 0); }, false},
        {"integer 1", [&] { standard.setInteger(key, 1); }, true},
        {"integer 2", [&] { standard.setInteger(key, 2); }, true},
        {"double 0", [&] { standard.setDouble(key, 0.0); }, false},
        {"double 0.5", [&] { standard.setDouble(key, 0.5); }, true},
        {"text", [&] { standard.setString(key, "false"); }, true},
    };
    for (const auto& c : cases) {
        c.store();
        EXPECT_EQ(QELPairingStore::allowUnencrypted(), c.allowed) << c.what;
    }
}

TEST_F(PairingStoreTest, IdentityIsLoadedOnceUnderTheHostName) {
    ASSERT_TRUE(pairing.loadIdentity());
    EXPECT_STREQ(pairing.identity()->name, "Studio Mac");
    SecretBytes stored;
    ASSERT_EQ(keychain->copy(QELPairingStore::kService, "identity", stored), errSecSuccess);
    EXPECT_EQ(std::memcmp(stored.data() + 1, pairing.identity()->priv, 32), 0);

    const int calls = keychain->calls();
    EXPECT_TRUE(pairing.loadIdentity());
    EXPECT_EQ(keychain->calls(), calls) << "a loaded identity does not touch the Keychain";
}

TEST_F(PairingStoreTest, ConcurrentLoadsMakeOneIdentity) {
    std::vector<std::thread> threads;
    std::atomic<int> succeeded{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { succeeded += pairing.loadIdentity() ? 1 : 0; });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(succeeded, 8);
    SecretBytes stored;
    ASSERT_EQ(keychain->copy(QELPairingStore::kService, "identity", stored), errSecSuccess);
    EXPECT_EQ(std::memcmp(stored.data() + 1, pairing.identity()->priv, 32), 0);
}

TEST_F(PairingStoreTest, LongHostNamesAreCutAtACharacterBoundary) {
    std::string name(63, 'a');
    name += "\xC3\xA9"; // bytes 64 and 65 are one character
    name += "tail";
    QELPairingStore store(QELPairingStore::kService, defaults, [&] { return name; });
    ASSERT_TRUE(store.loadIdentity());
    EXPECT_EQ(std::string(store.identity()->name), std::string(63, 'a'));

    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(QELPairingStore::hostName(), host[0] ? std::string(host) : "Mac");
}

TEST_F(PairingStoreTest, AnUnavailableKeychainIsReportedAndTriedAgain) {
    auto failing = std::make_shared<FailingKeychain>();
    Keychain::setCurrent(failing);
    LogCapture log;
    EXPECT_FALSE(pairing.loadIdentity());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{{"pairing: keychain unavailable (-25308)"}}));
    EXPECT_TRUE(pairing.pairedReceivers().empty()) << "listing errors give an empty list";

    failing->healAll();
    EXPECT_TRUE(pairing.loadIdentity());
}

TEST_F(PairingStoreTest, PairedReceiversAreListedNewestFirst) {
    EXPECT_TRUE(pairing.pairedReceivers().empty());
    const auto first = pair("Living room");
    // Rewrite the first record as older, so the order does not hang on the clock's second.
    SecretBytes record;
    ASSERT_EQ(keychain->copy(QELPairingStore::kService, "peer." + first, record), errSecSuccess);
    std::vector<uint8_t> older(record.data(), record.data() + record.size());
    std::fill(older.begin() + 33, older.begin() + 41, 0);
    older[40] = 42;
    ASSERT_EQ(keychain->update(QELPairingStore::kService, "peer." + first, "", older), errSecSuccess);
    const auto second = pair("Studio iMac");

    auto listed = pairing.pairedReceivers();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, second);
    EXPECT_EQ(listed[0].name, "Studio iMac");
    EXPECT_GT(listed[0].pairedAt, std::chrono::system_clock::now() - std::chrono::minutes(1));
    EXPECT_EQ(listed[1],
              (QELPairedReceiver{first, "Living room",
                                 std::chrono::system_clock::time_point(std::chrono::seconds(42))}));
}

TEST_F(PairingStoreTest, ForgetRemovesTheReceiverAndHintsInEitherCase) {
    const auto gone = pair("Old iMac");
    const auto kept = pair("New iMac");
    defaults->setStringDictionary(
        QELPairingStore::kHintsKey,
        {{"imac.local.", gone}, {"169.254.1.2", upper(gone)}, {"other.local.", kept}});
    LogCapture log;
    ASSERT_TRUE(pairing.forget(upper(gone)));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{{"pairing: forgot " + gone + " and 2 hint(s)"}}));
    ASSERT_EQ(pairing.pairedReceivers().size(), 1u);
    EXPECT_EQ(pairing.pairedReceivers()[0].id, kept);
    EXPECT_EQ(defaults->stringDictionary(QELPairingStore::kHintsKey),
              (UserDefaults::StringDictionary{{"other.local.", kept}}));
}

// A receiver's name comes from the network and need not be UTF-8. Its hint is stored with the
// invalid bytes replaced and read the same way, and the defaults go on saving everything else.
TEST_F(PairingStoreTest, AHintThatIsNotUtf8StaysPairedAndLeavesTheDefaultsWorking) {
    const auto file = home.root() / "defaults.json";
    auto stored = std::make_shared<FileUserDefaults>(file);
    QELPairingStore store{QELPairingStore::kService, stored, [] { return std::string("Studio Mac"); }};
    const auto id = pair("Kitchen iMac");
    const std::string hint = "Kitchen\xFFiMac.local.";
    store.rememberReceiver(hint, *QELPairingStore::data(id));
    stored->setBool("unrelated", true);

    auto reread = std::make_shared<FileUserDefaults>(file);
    EXPECT_EQ(reread->boolValue("unrelated"), true);
    EXPECT_EQ(reread->stringDictionary(QELPairingStore::kHintsKey),
              (UserDefaults::StringDictionary{{"Kitchen\uFFFDiMac.local.", id}}));
    QELPairingStore later{QELPairingStore::kService, reread, [] { return std::string("Studio Mac"); }};
    EXPECT_EQ(later.expectedReceiverID(hint), QELPairingStore::data(id));

    ASSERT_TRUE(later.forget(id));
    EXPECT_FALSE(later.expectedReceiverID(hint));
    EXPECT_EQ(FileUserDefaults(file).stringDictionary(QELPairingStore::kHintsKey),
              UserDefaults::StringDictionary{});
}

TEST_F(PairingStoreTest, ForgettingANeverPairedReceiverSucceedsAndDropsItsHints) {
    const std::string stranger = "00112233445566778899aabbccddeeff";
    defaults->setStringDictionary(QELPairingStore::kHintsKey, {{"ghost.local.", stranger}});
    EXPECT_TRUE(pairing.forget(stranger));
    EXPECT_EQ(defaults->stringDictionary(QELPairingStore::kHintsKey), UserDefaults::StringDictionary{});
}

TEST_F(PairingStoreTest, MalformedIdsAreRefusedWithoutTouchingTheKeychain) {
    const auto paired = pair("iMac");
    const UserDefaults::StringDictionary hints{{"imac.local.", paired}};
    defaults->setStringDictionary(QELPairingStore::kHintsKey, hints);
    const int calls = keychain->calls();
    for (const auto& bad : std::vector<std::string>{paired.substr(0, 30), paired + "00",
                                                    paired.substr(0, 31) + "g", "", "\n[forged] line"}) {
        LogCapture log;
        EXPECT_FALSE(pairing.forget(bad)) << bad;
        std::string shown = bad == "\n[forged] line" ? "⏎[forged] line" : bad;
        EXPECT_EQ(log.lines(),
                  (std::vector<std::string>{{"pairing: cannot forget " + shown + ": not a key id"}}));
    }
    EXPECT_EQ(keychain->calls(), calls);
    EXPECT_EQ(defaults->stringDictionary(QELPairingStore::kHintsKey), hints);
}

TEST_F(PairingStoreTest, AFailedDeletionLeavesReceiverAndHints) {
    auto failing = std::make_shared<FailingKeychain>();
    failing->healAll();
    Keychain::setCurrent(failing);
    const auto paired = pair("iMac");
    const UserDefaults::StringDictionary hints{{"imac.local.", paired}};
    defaults->setStringDictionary(QELPairingStore::kHintsKey, hints);
    failing->fail(FailingKeychain::Operation::Delete, errSecIO);

    LogCapture log;
    EXPECT_FALSE(pairing.forget(paired));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{{"pairing: forgetting " + paired +
                                                      " failed (delete status -36, still listed: true)"}}));
    EXPECT_EQ(pairing.pairedReceivers().size(), 1u);
    EXPECT_EQ(defaults->stringDictionary(QELPairingStore::kHintsKey), hints);
}

TEST_F(PairingStoreTest, HintsMapDialledNamesToReceiverIds) {
    const std::vector<uint8_t> id = {0xAB, 0x01, 0xFF, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x99};
    EXPECT_EQ(pairing.expectedReceiverID(""), std::nullopt);
    EXPECT_EQ(pairing.expectedReceiverID("imac.local."), std::nullopt);

    pairing.rememberReceiver("imac.local.", id);
    pairing.rememberReceiver("", id);
    EXPECT_EQ(defaults->stringDictionary(QELPairingStore::kHintsKey),
              (UserDefaults::StringDictionary{{"imac.local.", "ab01ff10" + std::string(22, '0') + "99"}}));
    EXPECT_EQ(pairing.expectedReceiverID("imac.local."), id);

    defaults->setStringDictionary(QELPairingStore::kHintsKey, {{"bad", "zz"}});
    EXPECT_EQ(pairing.expectedReceiverID("bad"), std::nullopt);

    // A stored value of another shape reads as no hints, and the next remember replaces it.
    defaults->setStringArray(QELPairingStore::kHintsKey, {"imac.local."});
    EXPECT_EQ(pairing.expectedReceiverID("imac.local."), std::nullopt);
    defaults->setJson(QELPairingStore::kHintsKey, {{"json.local.", "0a0b"}});
    EXPECT_EQ(pairing.expectedReceiverID("json.local."), (std::vector<uint8_t>{0x0A, 0x0B}));
    defaults->setJson(QELPairingStore::kHintsKey, {{"json.local.", 5}});
    EXPECT_EQ(pairing.expectedReceiverID("json.local."), std::nullopt);
    pairing.rememberReceiver("x", id);
    EXPECT_EQ(defaults->stringDictionary(QELPairingStore::kHintsKey)->size(), 1u);
}

TEST(PairingStoreShared, OneStoreOverTheStandardDefaultsAndTheFileKeychain) {
    testkit::TempHome home;
    auto shared = QELPairingStore::shared();
    EXPECT_EQ(shared, QELPairingStore::shared());
    EXPECT_STREQ(shared->keystore()->service, "com.vellacor.lumivane.pairing");
    EXPECT_EQ(shared->keystore()->max_peers, 0);
    ASSERT_TRUE(shared->loadIdentity());
    shared->rememberReceiver("imac.local.", std::vector<uint8_t>{1, 2});
    EXPECT_EQ(UserDefaults::standard().stringDictionary("qel.pairedReceiverHints"),
              (UserDefaults::StringDictionary{{"imac.local.", "0102"}}));
}
