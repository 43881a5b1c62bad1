#include "KeystoreFixture.h"

#include "platform/Paths.h"
#include "platform/linux/FileKeychain.h"

#include <sys/stat.h>

#include <ctime>

using namespace lumivane;
using namespace lumivane::testkit;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {
std::vector<int64_t> times(const qel_keystore_peer* peers, int n) {
    std::vector<int64_t> out;
    for (int i = 0; i < n; ++i)
        out.push_back(peers[i].paired_at);
    return out;
}
} // namespace

TEST(KeystoreInit, ServiceNamesAreCutAndAbsentOnesAreEmpty) {
    qel_keystore ks;
    std::memset(&ks, 0x55, sizeof ks);
    std::string longName(200, 's');
    qel_keystore_init(&ks, longName.c_str(), 3);
    EXPECT_EQ(std::string(ks.service), longName.substr(0, 127));
    EXPECT_EQ(ks.max_peers, 3);
    EXPECT_EQ(ks.last_status, 0);
    EXPECT_EQ(ks.last_delete_status, 0);
    qel_keystore_init(&ks, nullptr, 0);
    EXPECT_STREQ(ks.service, "");
}

TEST_F(KeystoreTest, AMissingIdentityIsCreatedPrivatelyAndReadBack) {
    qel_sec_identity first{}, second{};
    ASSERT_EQ(qel_keystore_load_identity(&ks, "Studio Mac", &first), 0);
    EXPECT_STREQ(first.name, "Studio Mac");

    auto stored = item("identity");
    ASSERT_EQ(stored.size(), 33u);
    EXPECT_EQ(stored[0], 0x01);
    EXPECT_TRUE(std::equal(first.priv, first.priv + 32, stored.begin() + 1));
    std::string label;
    ASSERT_EQ(Keychain::current()->copyLabel(ks.service, "identity", label), errSecSuccess);
    EXPECT_EQ(label, "Lumivane pairing key");
    struct stat st {};
    ASSERT_EQ(::stat((paths::keychainDir() / kPairingService / "identity").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A second keystore (a later launch) reads the same key, under the name it is given now.
    qel_keystore again;
    qel_keystore_init(&again, kPairingService.c_str(), 0);
    CaptureStderr();
    ASSERT_EQ(qel_keystore_load_identity(&again, "Renamed", &second), 0);
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(std::memcmp(first.priv, second.priv, 32), 0);
    EXPECT_EQ(std::memcmp(first.id, second.id, 16), 0);
    EXPECT_STREQ(second.name, "Renamed");
}

TEST_F(KeystoreTest, AnUnreadableIdentityIsKeptAsideThenReplacedOnceWithAMessage) {
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
    };
    const Case cases[] = {
        {"unknown format byte",
         [] {
             std::vector<uint8_t> d(33, 0x11);
             d[0] = 0x02;
             return d;
         }()},
        {"too short", std::vector<uint8_t>(32, 0x01)},
        {"too long", std::vector<uint8_t>(34, 0x01)},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        putItem("identity", c.data);
        qel_sec_identity identity{};
        CaptureStderr();
        ASSERT_EQ(qel_keystore_load_identity(&ks, "Mac", &identity), 0);
        qel_sec_identity reread{};
        ASSERT_EQ(qel_keystore_load_identity(&ks, "Mac", &reread), 0);
        std::string err = GetCapturedStderr();
        const std::string expected = "[sec] stored identity unreadable; making a new one\n"
                                     "[sec] unreadable identity kept as \"identity.unreadable\"\n";
        EXPECT_EQ(err, expected);
        // The replaced item survives under its own account: no pairing is lost for good.
        EXPECT_EQ(item("identity.unreadable"), c.data);

        auto stored = item("identity");
        ASSERT_EQ(stored.size(), 33u);
        EXPECT_EQ(stored[0], 0x01);
        EXPECT_NE(std::vector<uint8_t>(stored.begin() + 1, stored.end()), std::vector<uint8_t>(32, 0x11));
        EXPECT_EQ(std::memcmp(identity.priv, reread.priv, 32), 0);
    }
}

TEST_F(KeystoreTest, PeersAreSavedInTheirRecordFormatAndFound) {
    TestPeer peer;
    const std::string name = "iMac in the studio";
    const int64_t before = std::time(nullptr);
    ASSERT_EQ(qel_keystore_save_peer(&ks, peer.id(), peer.pub(), name.c_str()), 0);

    auto record = item(peer.account());
    ASSERT_EQ(record.size(), 42 + name.size());
    auto expectedAt = static_cast<uint64_t>(before);
    uint64_t at = 0;
    for (int i = 0; i < 8; ++i)
        at = at << 8 | record[33 + i];
    EXPECT_GE(at, expectedAt);
    EXPECT_LE(at, expectedAt + 5);
    EXPECT_EQ(record, peerRecord(peer.pub(), at, name));
    std::string label;
    ASSERT_EQ(Keychain::current()->copyLabel(ks.service, peer.account(), label), errSecSuccess);
    EXPECT_EQ(label, "Lumivane pairing: " + name);

    uint8_t pub[32] = {};
    char found[65];
    std::memset(found, 'x', sizeof found);
    ASSERT_EQ(qel_keystore_find_peer(&ks, peer.id(), pub, found), 0);
    EXPECT_EQ(std::memcmp(pub, peer.pub(), 32), 0);
    EXPECT_EQ(std::string(found), name);
    EXPECT_EQ(qel_keystore_find_peer(&ks, peer.id(), pub, nullptr), 0);

    TestPeer stranger;
    EXPECT_EQ(qel_keystore_find_peer(&ks, stranger.id(), pub, nullptr), 1);
    EXPECT_EQ(ks.last_status, errSecItemNotFound);
}

TEST_F(KeystoreTest, SavingAgainKeepsOneItemAndRefreshesItsTime) {
    TestPeer peer, other;
    putItem(peer.account(), peerRecord(peer.pub(), 100, "old name"));
    putItem(other.account(), peerRecord(other.pub(), 50, "other"));
    ASSERT_EQ(qel_keystore_save_peer(&ks, peer.id(), peer.pub(), "new name"), 0);

    qel_keystore_peer peers[8];
    ASSERT_EQ(qel_keystore_list_peers(&ks, peers, 8), 2);
    EXPECT_EQ(std::memcmp(peers[0].id, peer.id(), 16), 0);
    EXPECT_GT(peers[0].paired_at, 100);
    EXPECT_STREQ(peers[0].name, "new name");
}

TEST_F(KeystoreTest, NamesAreCutTo64BytesInTheDataAndTheLabel) {
    TestPeer peer;
    const std::string name(70, 'n');
    ASSERT_EQ(qel_keystore_save_peer(&ks, peer.id(), peer.pub(), name.c_str()), 0);
    EXPECT_EQ(item(peer.account()).size(), 42u + 64u);
    std::string label;
    ASSERT_EQ(Keychain::current()->copyLabel(ks.service, peer.account(), label), errSecSuccess);
    EXPECT_EQ(label, "Lumivane pairing: " + name.substr(0, 64));

    TestPeer nameless;
    ASSERT_EQ(qel_keystore_save_peer(&ks, nameless.id(), nameless.pub(), nullptr), 0);
    ASSERT_EQ(Keychain::current()->copyLabel(ks.service, nameless.account(), label), errSecSuccess);
    EXPECT_EQ(label, "Lumivane pairing: ");
    char found[65];
    uint8_t pub[32];
    ASSERT_EQ(qel_keystore_find_peer(&ks, nameless.id(), pub, found), 0);
    EXPECT_STREQ(found, "");
}

TEST_F(KeystoreTest, MalformedPeerRecordsReadAsUnknown) {
    TestPeer peer, impostor;
    auto good = peerRecord(peer.pub(), 1, "abc");
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
    };
    auto with = [&](size_t at, uint8_t value) {
        auto d = good;
        d[at] = value;
        return d;
    };
    const Case cases[] = {
        {"name length 65",
         [&] {
             auto d = peerRecord(peer.pub(), 1, std::string(64, 'a'));
             d[41] = 65;
             return d;
         }()},
        {"length differs from 42 + n", with(41, 2)},
        {"trailing byte",
         [&] {
             auto d = good;
             d.push_back(0);
             return d;
         }()},
        {"format byte 2", with(0, 0x02)},
        {"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 41)},
        {"key of another device", peerRecord(impostor.pub(), 1, "abc")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        putItem(peer.account(), c.data);
        uint8_t pub[32];
        CaptureStderr();
        EXPECT_EQ(qel_keystore_find_peer(&ks, peer.id(), pub, nullptr), 1);
        EXPECT_EQ(GetCapturedStderr(), "[sec] stored peer record unreadable; treating as unknown\n");
    }

    // Longer than any record can be: a failure, not an unknown peer, and no message.
    putItem(peer.account(), std::vector<uint8_t>(107, 0x01));
    uint8_t pub[32];
    CaptureStderr();
    EXPECT_EQ(qel_keystore_find_peer(&ks, peer.id(), pub, nullptr), -1);
    EXPECT_EQ(GetCapturedStderr(), "");
}

TEST_F(KeystoreTest, ListingIsNewestFirstAndKeepsTheNewestCap) {
    TestPeer a("a"), b("b"), c("c");
    putItem(a.account(), peerRecord(a.pub(), 100, "a"));
    putItem(b.account(), peerRecord(b.pub(), 300, "b"));
    putItem(c.account(), peerRecord(c.pub(), 200, "c"));
    // Items that are not peers, or do not decode, are passed over.
    putItem("identity", std::vector<uint8_t>(33, 1));
    putItem("peer.broken", {0x01, 0x02});

    qel_keystore_peer peers[QEL_KEYSTORE_MAX_LISTED];
    int n = qel_keystore_list_peers(&ks, peers, QEL_KEYSTORE_MAX_LISTED);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(times(peers, n), (std::vector<int64_t>{300, 200, 100}));
    EXPECT_EQ(std::memcmp(peers[0].id, b.id(), 16), 0);
    EXPECT_STREQ(peers[0].name, "b");

    n = qel_keystore_list_peers(&ks, peers, 2);
    EXPECT_EQ(times(peers, n), (std::vector<int64_t>{300, 200}));
    EXPECT_EQ(qel_keystore_list_peers(&ks, peers, 0), 0);
}

TEST_F(KeystoreTest, PeersPairedAtTheSameTimeKeepListingOrder) {
    std::vector<TestPeer> peers(4);
    for (auto& p : peers)
        putItem(p.account(), peerRecord(p.pub(), 500, "same"));
    std::vector<std::string> accounts;
    for (auto& p : peers)
        accounts.push_back(p.account());
    std::sort(accounts.begin(), accounts.end()); // the stand-in lists accounts in name order

    qel_keystore_peer listed[8];
    ASSERT_EQ(qel_keystore_list_peers(&ks, listed, 8), 4);
    for (int i = 0; i < 4; ++i) {
        char hex[33];
        qel_sec_id_hex(listed[i].id, hex);
        EXPECT_EQ(std::string("peer.") + hex, accounts[i]);
    }
}

TEST_F(KeystoreTest, AFullKeystoreEvictsTheOldestForANewPeerOnly) {
    qel_keystore_init(&ks, kPairingService.c_str(), 3);
    TestPeer oldest("oldest"), middle("middle"), newest("newest"), fourth("fourth");
    putItem(middle.account(), peerRecord(middle.pub(), 200, "middle"));
    putItem(oldest.account(), peerRecord(oldest.pub(), 100, "old\x1b[31m"));
    putItem(newest.account(), peerRecord(newest.pub(), 300, "newest"));

    // Replacing a listed peer makes no room.
    CaptureStderr();
    ASSERT_EQ(qel_keystore_save_peer(&ks, middle.id(), middle.pub(), "middle"), 0);
    EXPECT_EQ(GetCapturedStderr(), "");
    qel_keystore_peer peers[8];
    EXPECT_EQ(qel_keystore_list_peers(&ks, peers, 8), 3);

    CaptureStderr();
    ASSERT_EQ(qel_keystore_save_peer(&ks, fourth.id(), fourth.pub(), "fourth"), 0);
    // The stored name reaches the log with its control byte escaped, by the log's rule.
    EXPECT_EQ(GetCapturedStderr(), "[sec] forgetting oldest paired peer \"old\\x1B[31m\" to make room\n");
    ASSERT_EQ(qel_keystore_list_peers(&ks, peers, 8), 3);
    uint8_t pub[32];
    EXPECT_EQ(qel_keystore_find_peer(&ks, oldest.id(), pub, nullptr), 1);
    EXPECT_EQ(qel_keystore_find_peer(&ks, fourth.id(), pub, nullptr), 0);
}

TEST_F(KeystoreTest, ForgettingRemovesPeersAndDeleteEverythingTheIdentityToo) {
    TestPeer never;
    EXPECT_EQ(qel_keystore_forget_peer(&ks, never.id()), 0);
    EXPECT_EQ(ks.last_delete_status, errSecItemNotFound);
    EXPECT_EQ(qel_keystore_forget_all_peers(&ks), 0) << "nothing stored is nothing to forget";

    qel_sec_identity identity{};
    ASSERT_EQ(qel_keystore_load_identity(&ks, "Mac", &identity), 0);
    TestPeer a, b;
    ASSERT_EQ(qel_keystore_save_peer(&ks, a.id(), a.pub(), "a"), 0);
    ASSERT_EQ(qel_keystore_save_peer(&ks, b.id(), b.pub(), "b"), 0);
    ASSERT_EQ(qel_keystore_forget_peer(&ks, a.id()), 0);
    EXPECT_EQ(ks.last_delete_status, errSecSuccess);
    qel_keystore_peer peers[4];
    EXPECT_EQ(qel_keystore_list_peers(&ks, peers, 4), 1);

    ASSERT_EQ(qel_keystore_save_peer(&ks, a.id(), a.pub(), "a"), 0);
    ASSERT_EQ(qel_keystore_forget_all_peers(&ks), 0);
    EXPECT_EQ(qel_keystore_list_peers(&ks, peers, 4), 0);
    SecretBytes data;
    EXPECT_EQ(Keychain::current()->copy(ks.service, "identity", data), errSecSuccess);

    ASSERT_EQ(qel_keystore_save_peer(&ks, b.id(), b.pub(), "b"), 0);
    ASSERT_EQ(qel_keystore_delete_everything(&ks), 0);
    EXPECT_EQ(Keychain::current()->copy(ks.service, "identity", data), errSecItemNotFound);
    EXPECT_EQ(qel_keystore_list_peers(&ks, peers, 4), 0);
}

TEST_F(KeystoreTest, ThePeerStoreCallsReachTheKeystore) {
    qel_sec_store store{};
    qel_keystore_as_store(&ks, &store);
    EXPECT_EQ(store.ud, &ks);
    TestPeer peer;
    ASSERT_EQ(store.save(store.ud, peer.id(), peer.pub(), "via store"), 0);
    uint8_t pub[32];
    char name[65];
    ASSERT_EQ(store.find(store.ud, peer.id(), pub, name), 0);
    EXPECT_STREQ(name, "via store");
    TestPeer unknown;
    EXPECT_EQ(store.find(store.ud, unknown.id(), pub, nullptr), 1);
}
