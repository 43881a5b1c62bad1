#include "KeystoreFixture.h"

#include "platform/sim/FailingKeychain.h"

using namespace lumivane;
using namespace lumivane::testkit;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
using Op = FailingKeychain::Operation;

namespace {
class KeystoreFailureTest : public KeystoreTest {
protected:
    void SetUp() override {
        KeystoreTest::SetUp();
        useKeychain(failing);
        failing->healAll();
    }
    std::shared_ptr<FailingKeychain> failing = std::make_shared<FailingKeychain>();
};
} // namespace

TEST_F(KeystoreFailureTest, ALockedKeychainFailsEveryOperationWithItsStatus) {
    failing->failAll(errSecInteractionNotAllowed);
    TestPeer peer;
    qel_sec_identity identity{};
    uint8_t pub[32];
    qel_keystore_peer peers[4];

    CaptureStderr();
    EXPECT_EQ(qel_keystore_load_identity(&ks, "Mac", &identity), -1);
    EXPECT_EQ(GetCapturedStderr(), "[sec] keychain read failed (-25308)\n");
    EXPECT_EQ(ks.last_status, errSecInteractionNotAllowed);

    CaptureStderr();
    EXPECT_EQ(qel_keystore_find_peer(&ks, peer.id(), pub, nullptr), -1);
    EXPECT_EQ(qel_keystore_save_peer(&ks, peer.id(), peer.pub(), "p"), -1);
    EXPECT_EQ(GetCapturedStderr(),
              "[sec] keychain read failed (-25308)\n[sec] keychain write failed (-25308)\n");
    EXPECT_EQ(qel_keystore_list_peers(&ks, peers, 4), -1);
    EXPECT_EQ(qel_keystore_forget_all_peers(&ks), -1);
    EXPECT_EQ(qel_keystore_forget_peer(&ks, peer.id()), -1);
    EXPECT_EQ(ks.last_delete_status, errSecInteractionNotAllowed);
    EXPECT_EQ(qel_keystore_delete_everything(&ks), -1);
}

TEST_F(KeystoreFailureTest, AnIdentityThatCannotBeStoredStillFillsTheRecord) {
    failing->fail(Op::Add, errSecIO);
    qel_sec_identity identity{};
    CaptureStderr();
    EXPECT_EQ(qel_keystore_load_identity(&ks, "Mac", &identity), -1);
    EXPECT_EQ(GetCapturedStderr(), "[sec] keychain write failed (-36)\n");
    EXPECT_EQ(ks.last_status, errSecIO);
    EXPECT_STREQ(identity.name, "Mac");
    uint8_t zero[32] = {};
    EXPECT_NE(std::memcmp(identity.pub, zero, 32), 0);

    // Once the keychain works again a new identity is made and kept.
    failing->healAll();
    EXPECT_EQ(qel_keystore_load_identity(&ks, "Mac", &identity), 0);
}

TEST_F(KeystoreFailureTest, AnItemThatRefusesAPlainDeleteGoesByReference) {
    TestPeer peer;
    ASSERT_EQ(qel_keystore_save_peer(&ks, peer.id(), peer.pub(), "p"), 0);
    failing->fail(Op::Delete, errSecInvalidOwnerEdit);
    EXPECT_EQ(qel_keystore_forget_peer(&ks, peer.id()), 0);
    EXPECT_EQ(ks.last_delete_status, errSecSuccess);
    uint8_t pub[32];
    EXPECT_EQ(qel_keystore_find_peer(&ks, peer.id(), pub, nullptr), 1);

    ASSERT_EQ(qel_keystore_save_peer(&ks, peer.id(), peer.pub(), "p"), 0);
    failing->fail(Op::DeleteByReference, errSecIO);
    EXPECT_EQ(qel_keystore_forget_peer(&ks, peer.id()), -1);
    EXPECT_EQ(ks.last_delete_status, errSecIO);
    EXPECT_EQ(ks.last_status, errSecIO);
}

TEST_F(KeystoreFailureTest, ForgetAllGoesOnAfterAFailedDeletion) {
    TestPeer a, b;
    ASSERT_EQ(qel_keystore_save_peer(&ks, a.id(), a.pub(), "a"), 0);
    ASSERT_EQ(qel_keystore_save_peer(&ks, b.id(), b.pub(), "b"), 0);
    failing->fail(Op::Delete, errSecIO);
    EXPECT_EQ(qel_keystore_forget_all_peers(&ks), -1);
    qel_keystore_peer peers[4];
    EXPECT_EQ(qel_keystore_list_peers(&ks, peers, 4), 2);
    EXPECT_EQ(failing->calls() > 0, true);
}
