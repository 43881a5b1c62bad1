#include "model/QELIntentRules.h"

#include <gtest/gtest.h>

namespace lumivane {
namespace {

using P = KGDisplayCapturePreset;
using Plan = QELIntentRules::ConnectPlan;
using QELIntentRules::connectPlan;

QELReceiver receiver(const std::string& letter) {
    return QELReceiver{"receiver:" + letter, "Receiver " + letter, "5120 × 2880", true, 5120, true};
}

TEST(IntentRules, ConnectPlanByPhase) {
    const QELReceiver a = receiver("A"), b = receiver("B");
    const std::vector<QELReceiver> both{a, b};
    struct Case {
        const char* name;
        std::optional<std::string> asked;
        QELPhase phase;
        std::optional<QELReceiver> target;
        std::vector<QELReceiver> listed;
        Plan plan;
    };
    const Case cases[] = {
        {"connected A, asked B", b.id, QELPhase::connected(a), a, both, Plan::replace(b)},
        {"connected A, asked A", a.id, QELPhase::connected(a), a, both, Plan::of(Plan::Kind::nothing)},
        {"connected A, target A", std::nullopt, QELPhase::connected(a), a, both,
         Plan::of(Plan::Kind::nothing)},
        {"connected A, target B", std::nullopt, QELPhase::connected(a), b, both, Plan::replace(b)},
        {"connecting without receiver", b.id, QELPhase::connecting(std::nullopt, QELStage::reaching), a, both,
         Plan::of(Plan::Kind::nothing)},
        {"security A, asked B", b.id, QELPhase::security(a, {}), a, both, Plan::replace(b)},
        {"own desktop A, asked A", a.id, QELPhase::receiverUsesOwnDesktop(a), a, both,
         Plan::of(Plan::Kind::refuseWithStatus)},
        {"own desktop A, asked B listed", b.id, QELPhase::receiverUsesOwnDesktop(a), a, both,
         Plan::connect(b)},
        {"own desktop A, asked B not listed",
         b.id,
         QELPhase::receiverUsesOwnDesktop(a),
         a,
         {a},
         Plan::of(Plan::Kind::refuseWithStatus)},
        {"own desktop A, nothing asked", std::nullopt, QELPhase::receiverUsesOwnDesktop(a), a, both,
         Plan::of(Plan::Kind::refuseWithStatus)},
        {"needs permission, asked listed", a.id, QELPhase::needsPermission(), a, both,
         Plan::of(Plan::Kind::refuseWithStatus)},
        {"searching, none listed",
         std::nullopt,
         QELPhase::searching(),
         std::nullopt,
         {},
         Plan::of(Plan::Kind::noIMac)},
        {"searching, two listed", std::nullopt, QELPhase::searching(), std::nullopt, both,
         Plan::of(Plan::Kind::chooseIMac)},
        {"searching, one listed", std::nullopt, QELPhase::searching(), std::nullopt, {b}, Plan::connect(b)},
        {"asked but not listed", "receiver:C", QELPhase::choose(both), std::nullopt, both,
         Plan::of(Plan::Kind::noIMac)},
        // Keys compare exactly.
        {"asked in another case", "receiver:a", QELPhase::choose(both), std::nullopt, both,
         Plan::of(Plan::Kind::noIMac)},
        {"interrupted, asked the one shown", a.id, QELPhase::interrupted(a, QELReason::couldNotConnect, true),
         a, both, Plan::connect(a)},
        {"ready B", std::nullopt, QELPhase::ready(b), b, both, Plan::connect(b)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(connectPlan(c.asked, c.phase, c.target, c.listed), c.plan);
    }
}

TEST(IntentRules, TheFirstListedReceiverWithTheKeyIsTaken) {
    QELReceiver first = receiver("A"), second = receiver("A");
    second.name = "Second";
    EXPECT_EQ(connectPlan(first.id, QELPhase::searching(), std::nullopt, {first, second}),
              Plan::connect(first));
}

TEST(IntentRules, OffersAndShortcutPicturesByWidth) {
    EXPECT_TRUE(QELIntentRules::offers(P::native5k, std::nullopt));
    EXPECT_FALSE(QELIntentRules::offers(P::native5k, std::vector<P>{}));
    struct Case {
        std::optional<int> width;
        P preset;
        bool offered;
    };
    const Case cases[] = {
        {std::nullopt, P::standard1440p, true},
        {4480, P::native5k60Experimental, false},
        {4480, P::native45k60, true},
        {4480, P::smooth1440p60, true},
        {3840, P::retina4k60, true},
        {4608, P::crisp2160p60, false},
        {4609, P::crisp2160p60, true},
        {5120, P::native5k, true},
        {5120, P::retina4k60, false},
        {2560, P::native5k60Experimental, false},
        {2560, P::smooth1440p60, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width.value_or(-1));
        SCOPED_TRACE(std::string(rawValue(c.preset)));
        EXPECT_EQ(QELIntentRules::offers(c.preset, QELIntentRules::shortcutPictures(c.width)), c.offered);
    }
}

} // namespace
} // namespace lumivane
