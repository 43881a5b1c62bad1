// Where the extended display was placed, remembered per receiver and panel: the receiver's
// identity text, the key, the rounding, the legacy keys and what reads as no saved place.
#include "session/KGExtendedArrangementMemory.h"

#include "DisplayTestKit.h"

using namespace lumivane;
using testkit::displayProfile;

namespace {

struct ArrangementMemory : testkit::DisplayWorld {
    KGMonitorDisplayProfile profile = displayProfile(5120, 2880, 2560, 1440, true, 60, "");
    DisplayID main = displays->addPhysicalDisplay({{2560, 1440, 5120, 2880, 60}});
    DisplayID virtualID = displays->addPhysicalDisplay({{2560, 1440, 5120, 2880, 60}});
    KGArrangementReceiver receiver{std::nullopt, "receiver:ABC", std::nullopt, "169.254.1.2"};

    void persist(KGDisplayCaptureSource source = KGDisplayCaptureSource::extendedDesktop) {
        persistExtendedDisplayArrangementIfNeeded(source, &profile, virtualID, *displays, defaults, receiver);
    }
    std::optional<nlohmann::json> entry(const std::string& tail) const {
        return defaults.json(std::string(kExtendedArrangementPrefix) + "." + tail);
    }
};

struct Discovered {
    std::string serviceName, stableIdentity, preferredIP, thunderboltIP, thunderboltIPv6, networkIP, id;
    bool matchesPersistedIdentity(const std::string& stored) const { return stored == stableIdentity; }
};

} // namespace

TEST(ExtendedArrangementKey, RunsOfOtherCharactersBecomeOneHyphen) {
    using KGExtendedArrangementMigration::sanitizedIdentity;
    EXPECT_EQ(sanitizedIdentity("receiver:AB CD/12"), "receiver-AB-CD-12");
    EXPECT_EQ(sanitizedIdentity("service:My iMac/1"), "service-My-iMac-1");
    EXPECT_EQ(sanitizedIdentity("a :/ b"), "a-b");
    EXPECT_EQ(sanitizedIdentity("host:Mac.local_2-x"), "host-Mac.local_2-x");
    EXPECT_EQ(sanitizedIdentity("receiver:Café"), "receiver-Caf-");
    EXPECT_EQ(KGExtendedArrangementMigration::key(kExtendedArrangementPrefix, "receiver:ABC", 5120, 2880),
              "com.kestrelgate.sender.extended-arrangement.receiver-ABC.5120x2880");
}

TEST(ReceiverIdentityDiscriminator, TakesTheFirstNameThatApplies) {
    const auto profile = displayProfile(5120, 2880, 2560, 1440, true, 60, " Desk iMac ");
    const auto blank = displayProfile(5120, 2880, 2560, 1440, true, 60, "  ");
    const struct {
        KGArrangementReceiver receiver;
        const KGMonitorDisplayProfile* profile;
        std::string expected;
    } cases[] = {
        {{KGArrangementReceiverMatch{"receiver:R1", "Desk"}, "service:Other", {}, ""},
         &profile,
         "receiver:R1"},
        {{std::nullopt, "service:Desk", {}, ""}, &profile, "service:Desk"},
        {{std::nullopt, " receiver:R2\n", {}, ""}, &profile, "receiver:R2"},
        {{std::nullopt, "Desk|169.254.1.2", {}, ""}, &profile, "service:Desk"},
        {{std::nullopt, "Desk", {}, ""}, &profile, "service:Desk"},
        {{std::nullopt, "|", std::string(" imac-desk "), ""}, &profile, "host:imac-desk"},
        {{std::nullopt, "", std::string(""), ""}, &profile, "receiver:Desk iMac"},
        {{std::nullopt, "", std::nullopt, " 10.0.0.7 "}, &blank, "address:10.0.0.7"},
        {{std::nullopt, "", std::nullopt, ""}, &blank, "address:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(receiverIdentityDiscriminator(c.receiver, *c.profile), c.expected)
            << c.receiver.selectedReceiverID;
    EXPECT_EQ(extendedDisplayIdentityKey(cases[0].receiver, profile), "receiver:R1|5120x2880");
}

TEST(MatchingReceiver, MatchesTheStoredIdentityOrADialledAddress) {
    std::vector<Discovered> found = {
        {"Den", "service:Den", "10.0.0.9", "", "", "", ""},
        {"Desk", "receiver:R1", "10.0.0.7", "169.254.1.2", "fe80::1%bridge0", "192.168.1.7", ""},
    };
    EXPECT_EQ(matchingReceiver(found, "receiver:R1", "")->serviceName, "Desk");
    EXPECT_EQ(matchingReceiver(found, "", "fe80::1%bridge0")->stableIdentity, "receiver:R1");
    EXPECT_EQ(matchingReceiver(found, "", "10.0.0.9")->serviceName, "Den");
    EXPECT_FALSE(matchingReceiver(found, "receiver:R9", "10.0.0.99"));
}

TEST_F(ArrangementMemory, AStopStoresTheOffsetAndTheOriginRoundedHalfAwayFromZero) {
    displays->setOrigin(virtualID, -1280.5, 0.5);
    persist();
    EXPECT_EQ(entry("receiver-ABC.5120x2880"),
              (nlohmann::json{{"dx", -1281}, {"dy", 1}, {"x", -1281}, {"y", 1}}));
    // Read back relative to the main display.
    EXPECT_EQ(loadSavedExtendedDisplayArrangement(defaults, receiver, profile),
              (SavedExtendedDisplayArrangement{-1281, 1, true}));
}

TEST_F(ArrangementMemory, NothingIsStoredForAMirrorWithoutAProfileOrWithoutADisplay) {
    defaults.setJson(std::string(kExtendedArrangementPrefix) + ".receiver-ABC.5120x2880",
                     {{"dx", 7}, {"dy", 8}});
    DisplayError error = 0;
    auto config = displays->beginConfiguration(&error);
    config->configureMirror(virtualID, main);
    config->complete(DisplayConfigureOption::forSession);
    persist();
    persist(KGDisplayCaptureSource::desktopMirror);
    persistExtendedDisplayArrangementIfNeeded(KGDisplayCaptureSource::extendedDesktop, nullptr, virtualID,
                                              *displays, defaults, receiver);
    persistExtendedDisplayArrangementIfNeeded(KGDisplayCaptureSource::extendedDesktop, &profile, 0, *displays,
                                              defaults, receiver);
    EXPECT_EQ(entry("receiver-ABC.5120x2880"), (nlohmann::json{{"dx", 7}, {"dy", 8}}));
}

TEST_F(ArrangementMemory, LoadingPrefersOffsetsAndTreatsOtherShapesAsMissing) {
    const std::string key = std::string(kExtendedArrangementPrefix) + ".receiver-ABC.5120x2880";
    const struct {
        nlohmann::json stored;
        std::optional<SavedExtendedDisplayArrangement> expected;
    } cases[] = {
        {{{"dx", -1920}, {"dy", 0}, {"x", 5}, {"y", 6}}, SavedExtendedDisplayArrangement{-1920, 0, true}},
        {{{"x", 0}, {"y", -1440}}, SavedExtendedDisplayArrangement{0, -1440, false}},
        {{{"dx", 1.5}, {"dy", 0}, {"x", 3}, {"y", 4}}, SavedExtendedDisplayArrangement{3, 4, false}},
        {{{"dx", "1"}, {"dy", 0}}, std::nullopt},
        {{{"dx", int64_t{1} << 40}, {"dy", 0}}, std::nullopt},
        {nlohmann::json::array({1, 2}), std::nullopt},
    };
    for (const auto& c : cases) {
        defaults.setJson(key, c.stored);
        EXPECT_EQ(loadSavedExtendedDisplayArrangement(defaults, receiver, profile), c.expected)
            << c.stored.dump();
    }
    defaults.setString(key, "dx=1");
    EXPECT_EQ(loadSavedExtendedDisplayArrangement(defaults, receiver, profile), std::nullopt);
    // Another panel size is another entry.
    auto other = displayProfile(4480, 2520, 2240, 1260, true);
    EXPECT_EQ(loadSavedExtendedDisplayArrangement(defaults, receiver, other), std::nullopt);
}

TEST_F(ArrangementMemory, ALegacyServiceEntryIsCopiedToTheCurrentKey) {
    receiver = {KGArrangementReceiverMatch{"receiver:R1", "Desk"}, "Old|169.254.1.2", std::nullopt, ""};
    const std::string prefix = kExtendedArrangementPrefix;
    defaults.setJson(prefix + ".service-Desk.5120x2880", {{"note", "no position"}});
    defaults.setJson(prefix + ".service-Old.5120x2880", {{"x", 0}, {"y", -1440}});
    EXPECT_EQ(loadSavedExtendedDisplayArrangement(defaults, receiver, profile),
              (SavedExtendedDisplayArrangement{0, -1440, false}));
    EXPECT_EQ(defaults.json(prefix + ".receiver-R1.5120x2880"), (nlohmann::json{{"x", 0}, {"y", -1440}}));
    EXPECT_TRUE(defaults.contains(prefix + ".service-Old.5120x2880"));

    // Under the current key a dictionary is taken as it is, even without a position.
    defaults.setJson(prefix + ".receiver-R1.5120x2880", {{"note", 1}});
    EXPECT_EQ(
        KGExtendedArrangementMigration::load(defaults, prefix, "receiver:R1", {"service:Old"}, 5120, 2880),
        (nlohmann::json{{"note", 1}}));
    EXPECT_EQ(loadSavedExtendedDisplayArrangement(defaults, receiver, profile), std::nullopt);
}
