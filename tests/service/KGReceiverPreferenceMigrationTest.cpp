#include "service/KGReceiverPreferenceMigration.h"

#include <gtest/gtest.h>

using namespace lumivane;
namespace M = KGReceiverPreferenceMigration;

TEST(KGReceiverPreferenceMigration, CodecKeyForEachFormOfIdentity) {
    struct Case {
        std::string identity;
        std::string receiverIP;
        std::optional<std::string> key;
    };
    const Case cases[] = {
        {"  receiver:AbC \n", "", "receiver:AbC"},
        {"service:Studio iMac", "10.0.0.2", "service:Studio iMac"},
        {"0f8fad5b-d9cb-469f-a165-70867728950e", "", "receiver:0F8FAD5B-D9CB-469F-A165-70867728950E"},
        {"Studio iMac|169.254.1.2", "", "service:Studio iMac"},
        {"|Studio iMac|169.254.1.2", "", "service:Studio iMac"},
        {"Studio iMac", "", "service:Studio iMac"},
        {"", " 169.254.7.8\t", "ip:169.254.7.8"},
        {" \u00A0 ", "10.1.1.1", "ip:10.1.1.1"},
        {"|||", "10.1.1.1", "ip:10.1.1.1"},
        {"", "  ", std::nullopt},
        // One character short of a UUID is just a service name.
        {"0f8fad5b-d9cb-469f-a165-70867728950", "", "service:0f8fad5b-d9cb-469f-a165-70867728950"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(M::codecKey(c.identity, c.receiverIP), c.key) << "identity '" << c.identity << "'";
}

TEST(KGReceiverPreferenceMigration, CopyIfMissingTakesTheFirstPresentCandidateAndNeverOverwrites) {
    M::Dictionary d{{"b", "2"}, {"c", "3"}};
    M::copyIfMissing("t", {"a", "c", "b"}, d);
    EXPECT_EQ(d.at("t"), "3");
    M::copyIfMissing("t", {"b"}, d);
    EXPECT_EQ(d.at("t"), "3");
    M::Dictionary none{{"x", "1"}};
    M::copyIfMissing("t", {"a"}, none);
    EXPECT_EQ(none, (M::Dictionary{{"x", "1"}}));
}

TEST(KGReceiverPreferenceMigration, ProfilesMoveToTheIdentityKeyAndStayIdempotent) {
    auto matches = [](std::string_view text) { return text == "service:Studio" || text == "Studio"; };
    M::Dictionary d{
        {"id:service:Studio", "presentation"}, {"id:Studio", "work5K"}, {"ip:1.2.3.4", "lowLatency"}};
    M::migrateProfiles(d, "receiver:R1", matches);
    // Ascending key order: "id:Studio" sorts before "id:service:Studio".
    EXPECT_EQ(d.at("id:receiver:R1"), "work5K");
    EXPECT_EQ(d.at("id:service:Studio"), "presentation");
    auto before = d;
    M::migrateProfiles(d, "receiver:R1", matches);
    EXPECT_EQ(d, before);
}

TEST(KGReceiverPreferenceMigration, CodecsPreferTheTwoServiceFormsThenAscendingKeys) {
    auto matches = [](std::string_view text) { return text == "Studio" || text == "Studio|10.0.0.2"; };
    M::Dictionary d{{"Studio", "h264"}, {"service:Studio", "hevc"}, {"Studio|10.0.0.2", "automatic"}};
    M::migrateCodecs(d, "receiver:R1", "Studio", matches);
    EXPECT_EQ(d.at("receiver:R1"), "hevc");

    M::Dictionary plain{{"Studio|10.0.0.2", "automatic"}, {"Studio", "h264"}};
    M::migrateCodecs(plain, "receiver:R1", "Other", matches);
    EXPECT_EQ(plain.at("receiver:R1"), "h264"); // "Studio" < "Studio|10.0.0.2"

    M::Dictionary odd{{"service:receiver:R1", "hevc"}, {"Studio", "h264"}};
    M::migrateCodecs(odd, "receiver:R1", "Studio", matches);
    EXPECT_EQ(odd.at("receiver:R1"), "hevc");
}
