// The pairing follow-up on the fake clock, the person's pairing actions, the paired list, forgetting
// and the unencrypted allowance, over an in-memory Keychain.
#include "ModelTestKit.h"

#include "link/QELPairingStore.h"
#include "model/QELPairingRules.h"
#include "platform/Keychain.h"
#include "platform/sim/FailingKeychain.h"
#include "secure/qel_secure.h"

#include <gtest/gtest.h>

namespace lumivane {
namespace {

using namespace std::chrono_literals;
using testkit::ModelFixture;
using Sec = QELSecurityState;

class ModelPairing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qel_sec_global_init(), 0);
        keychain->healAll();
        previous_ = Keychain::setCurrent(keychain);
    }
    void TearDown() override {
        m.model.reset();
        Keychain::setCurrent(previous_);
    }
    // The engine's session moves to `state`; the model sees it at its next refresh.
    void arrive(const Sec& state) {
        m.session().setQelSecurity(state);
        m.model->refresh();
    }
    // A receiver paired through the store's peer store, as the secure session does.
    QELPairedReceiver pair(const char* name) {
        qel_sec_identity receiver{};
        EXPECT_EQ(qel_sec_identity_generate(&receiver, name), 0);
        auto* store = m.f.pairing->store();
        EXPECT_EQ(store->save(store->ud, receiver.id, receiver.pub, name), 0);
        const std::string id = QELPairingStore::hex(std::vector<uint8_t>(receiver.id, receiver.id + 16));
        for (const auto& p : m.f.pairing->pairedReceivers())
            if (p.id == id) return p;
        ADD_FAILURE() << "not paired: " << name;
        return {};
    }

    std::shared_ptr<FailingKeychain> keychain = std::make_shared<FailingKeychain>();
    ModelFixture m;

private:
    std::shared_ptr<Keychain> previous_;
};

TEST_F(ModelPairing, ALockEndsHalfASecondAfterItsEnd) {
    auto& model = m.start();
    const auto start = m.f.clock.wall();
    arrive(Sec::locked(0));
    ASSERT_TRUE(model.lockEnd());
    EXPECT_EQ(*model.lockEnd(), start + 1s) << "a lock lasts at least a second";
    EXPECT_EQ(m.linesWith("[qel] pairing locked on the iMac for "), 1u);
    m.f.clock.advance(1499ms);
    EXPECT_EQ(m.linesWith("[qel] the pairing lock is over"), 0u);
    m.f.clock.advance(1ms);
    EXPECT_EQ(m.linesWith("[qel] the pairing lock is over; asking the iMac for a code"), 1u);
    EXPECT_NE(m.session().qelSecurity().kind(), Sec::Kind::locked) << "retried securely";
    model.refresh();
    EXPECT_FALSE(model.lockEnd());
}

TEST_F(ModelPairing, ALockTimerDoesNothingOnceTheStateMovedOn) {
    m.start();
    arrive(Sec::locked(3));
    arrive(Sec::refused(QELSecurityRefusal::cancelled)); // cancels the timer
    m.f.clock.advance(10s);
    m.session().setQelSecurity(Sec::locked(3)); // behind the model's back: no timer runs it
    m.f.clock.advance(10s);
    EXPECT_EQ(m.linesWith("the pairing lock is over"), 0u);
}

TEST_F(ModelPairing, ACodeRunsOutOneSecondAfterItsTime) {
    auto& model = m.start();
    arrive(Sec::needsCode(60, false));
    model.refresh(); // the same state: one timer, not restarted
    m.f.clock.advance(30s);
    model.refresh();
    m.f.clock.advance(30999ms);
    EXPECT_EQ(m.linesWith("the pairing code ran out"), 0u);
    m.f.clock.advance(1ms);
    EXPECT_EQ(m.linesWith("[qel] the pairing code ran out; asking the iMac for a new one"), 1u);

    // The session (here without a link to cancel) reports the expired code; the refresh that
    // sees it asks for a new code on the following turn.
    arrive(Sec::codeExpired());
    EXPECT_EQ(model.codeNote(), QELCodeNote::expired);
    EXPECT_EQ(m.linesWith("[qel] the code expired; asking the iMac for a new code"), 0u);
    ModelFixture::turn();
    EXPECT_EQ(m.linesWith("[qel] the code expired; asking the iMac for a new code"), 1u);
    EXPECT_EQ(m.session().qelSecurity().kind(), Sec::Kind::negotiating);

    // A code whose time has already passed runs out a second later.
    arrive(Sec::needsCode(-5, false));
    m.f.clock.advance(1s);
    EXPECT_EQ(m.linesWith("the pairing code ran out"), 2u);
}

TEST_F(ModelPairing, ThreeExpiredCodesInARowGiveUp) {
    auto& model = m.start();
    auto expire = [&] {
        arrive(Sec::needsCode(60, false));
        arrive(Sec::codeExpired());
    };
    expire();
    ModelFixture::turn();
    arrive(Sec::negotiating());
    expire();
    ModelFixture::turn();
    EXPECT_EQ(m.linesWith("[qel] the code expired; asking the iMac for a new code"), 2u);
    // A wrong code in between starts the count again.
    arrive(Sec::wrongCode());
    arrive(Sec::checkingCode()); // moved on before the queue ran: no retry
    ModelFixture::turn();
    EXPECT_EQ(m.linesWith("[qel] the code did not match"), 0u);
    EXPECT_EQ(model.expiredInARow(), 0);
    expire();
    ModelFixture::turn();
    expire();
    ModelFixture::turn();
    EXPECT_FALSE(model.connectionFlow().pausedUntilReplug);
    expire();
    EXPECT_EQ(m.linesWith("[qel] 3 pairing codes ran out unanswered; stopped asking"), 1u);
    EXPECT_FALSE(model.connectionFlow().pausedUntilReplug) << "the disconnect waits for the next turn";
    ModelFixture::turn();
    EXPECT_TRUE(model.connectionFlow().pausedUntilReplug);
    EXPECT_FALSE(model.connectionFlow().disconnectedThisRun);
    EXPECT_EQ(m.linesWith("the code expired; asking"), 4u) << "no new code after giving up";
    EXPECT_EQ(m.session().qelSecurity().kind(), Sec::Kind::none) << "the pairing question was cancelled";
}

TEST_F(ModelPairing, TheCodeNoteFollowsTheState) {
    auto& model = m.start();
    arrive(Sec::wrongCode());
    for (const auto& state : {Sec::negotiating(), Sec::needsCode(50, false), Sec::checkingCode()}) {
        arrive(state);
        EXPECT_EQ(model.codeNote(), QELCodeNote::wrong);
    }
    arrive(Sec::encrypted("Office"));
    EXPECT_EQ(model.codeNote(), std::nullopt);
}

TEST_F(ModelPairing, PairedIMacsAreListedNewestFirstAndReloadedForANewPairing) {
    auto& model = m.start();
    arrive(Sec::encrypted("Office"));
    EXPECT_FALSE(model.pairedIMacsLoaded()) << "never loaded: nothing read";
    model.refreshPairedIMacs();
    EXPECT_TRUE(model.pairedIMacs().empty());
    const auto first = pair("Office");
    arrive(Sec::encrypted("Kitchen"));
    arrive(Sec::encrypted("Office")); // not in the loaded list: reloaded
    ASSERT_EQ(model.pairedIMacs().size(), 1u);
    EXPECT_EQ(model.pairedIMacs()[0].name, "Office");
    const auto second = pair("Kitchen");
    model.refreshPairedIMacs();
    ASSERT_EQ(model.pairedIMacs().size(), 2u);
    EXPECT_GE(model.pairedIMacs()[0].pairedAt, model.pairedIMacs()[1].pairedAt);
}

TEST_F(ModelPairing, ForgettingTheLiveReceiverEndsItsSessionOnly) {
    auto& model = m.start();
    const auto office = pair("Office");
    const auto kitchen = pair("Kitchen");
    m.session().setQelSecurity(Sec::encrypted("Office"));

    model.forget(kitchen);
    EXPECT_TRUE(model.connectionFlow().disconnectedThisRun);
    EXPECT_FALSE(model.connectionFlow().pausedUntilReplug) << "another receiver: the session stays";
    EXPECT_EQ(m.linesWith("[qel] forgot the paired iMac Kitchen (" + kitchen.id + ")"), 1u);
    EXPECT_EQ(m.linesWith("ending the encrypted session"), 0u);

    model.forget(office);
    EXPECT_EQ(m.linesWith("[qel] ending the encrypted session with the iMac just forgotten"), 1u);
    EXPECT_TRUE(model.connectionFlow().pausedUntilReplug);
    EXPECT_TRUE(model.pairedIMacs().empty());
    EXPECT_FALSE(model.forgetFailure());
}

TEST_F(ModelPairing, ARefusedForgetKeepsThePairingAndTheSession) {
    auto& model = m.start();
    const auto office = pair("Office");
    m.session().setQelSecurity(Sec::encrypted("Office"));
    keychain->fail(FailingKeychain::Operation::Delete, errSecInteractionNotAllowed);
    keychain->fail(FailingKeychain::Operation::DeleteByReference, errSecInteractionNotAllowed);
    model.forget(office);
    EXPECT_EQ(model.forgetFailure(), "Office");
    EXPECT_EQ(
        m.linesWith("[qel] could not forget the paired iMac Office (" + office.id + "); it stays paired"),
        1u);
    EXPECT_FALSE(model.connectionFlow().pausedUntilReplug);
    EXPECT_EQ(m.session().qelSecurity(), Sec::encrypted("Office"));
    ASSERT_EQ(model.pairedIMacs().size(), 1u);

    keychain->healAll();
    model.forget(office);
    EXPECT_FALSE(model.forgetFailure());
}

TEST_F(ModelPairing, TurningUnencryptedOffEndsOnlyAnUnencryptedSession) {
    auto& model = m.start();
    EXPECT_TRUE(model.allowUnencrypted());
    m.session().setQelSecurity(Sec::encrypted("Office"));
    model.setAllowUnencrypted(false);
    EXPECT_EQ(m.f.defaults->boolValue("qel.allowUnencryptedConnections"), false);
    EXPECT_EQ(m.linesWith("[qel] unencrypted connections turned off"), 1u);
    EXPECT_FALSE(model.connectionFlow().pausedUntilReplug);

    model.setAllowUnencrypted(true);
    m.session().setQelSecurity(Sec::unencrypted());
    model.setAllowUnencrypted(false);
    EXPECT_TRUE(model.connectionFlow().pausedUntilReplug);
    EXPECT_TRUE(model.connectionFlow().disconnectedThisRun);
    model.setAllowUnencrypted(false);
    EXPECT_EQ(m.linesWith("[qel] unencrypted connections "), 3u) << "the same value again: not even a line";
}

TEST_F(ModelPairing, ThePersonsActionsClearTheHoldAndThePause) {
    auto& model = m.start();
    testkit::Arrange::flow(model).heldFailure = QELReason::captureFailed;
    testkit::Arrange::flow(model).pausedUntilReplug = true;
    m.session().setQelSecurity(Sec::wrongCode());
    model.retrySecurely();
    EXPECT_FALSE(model.connectionFlow().heldFailure);
    EXPECT_FALSE(model.connectionFlow().pausedUntilReplug);
    EXPECT_EQ(m.session().qelSecurity().kind(), Sec::Kind::negotiating);
}

TEST(PairingRules, TheSessionUsesAPairedReceiverOnlyWhenEncryptedWithIt) {
    const QELPairedReceiver paired{"00112233445566778899AABBCCDDEEFF", "Office", {}};
    std::vector<uint8_t> id = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                               0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    std::vector<uint8_t> other(16, 0x01);
    for (const auto& state :
         {Sec::needsCode(10, false), Sec::checkingCode(), Sec::unencrypted(), Sec::none()})
        EXPECT_FALSE(QELPairingRules::sessionUses(paired, state, id));
    EXPECT_TRUE(QELPairingRules::sessionUses(paired, Sec::encrypted("Kitchen"), id))
        << "the identifier decides";
    EXPECT_FALSE(QELPairingRules::sessionUses(paired, Sec::encrypted("Office"), other));
    EXPECT_TRUE(QELPairingRules::sessionUses(paired, Sec::encrypted("Office"), std::nullopt));
    EXPECT_FALSE(QELPairingRules::sessionUses(paired, Sec::encrypted("office"), std::nullopt));
    // "é" composed and decomposed are one name.
    const QELPairedReceiver accented{"", "Caf\xC3\xA9", {}};
    EXPECT_TRUE(QELPairingRules::sessionUses(accented, Sec::encrypted("Cafe\xCC\x81"), std::nullopt));
}

} // namespace
} // namespace lumivane
