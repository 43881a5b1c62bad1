#include "link/QELPairingStore.h"
#include "platform/UserDefaultsStores.h"
#include "platform/sim/FakeClock.h"
#include "service/KGDisplaySenderService.h"
#include "shell/QELEngineSettings.h"

#include <gtest/gtest.h>

using namespace lumivane;

namespace {

// A service over in-memory defaults whose stored language is `stored` (none: nothing stored) and
// whose display sleep starts as given.
struct Engine {
    FakeClock clock;
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    std::unique_ptr<KGDisplaySenderService> service;

    Engine(std::optional<std::string> stored, bool preventDisplaySleep) {
        if (stored) defaults->setString(std::string(KGDisplaySenderLanguageStorage::kDefaultsKey), *stored);
        defaults->setBool(KGDisplaySenderService::kPreventDisplaySleepKey, preventDisplaySleep);
        KGDisplaySenderService::Environment environment;
        environment.defaults = defaults;
        environment.clock = &clock;
        environment.pairingStore =
            std::make_shared<QELPairingStore>("com.vellacor.lumivane.pairing.test", defaults);
        environment.installSessionMedia = [](KGDisplaySenderSession&) {};
        service = std::make_unique<KGDisplaySenderService>(std::move(environment));
    }
};

} // namespace

TEST(EngineSettingsTest, LanguageAndDisplaySleepAreSetOnlyWhenTheyDiffer) {
    const struct {
        std::optional<std::string> stored;
        KGDisplaySenderLanguage before; // what the service starts with before the start-up's step
        bool preventDisplaySleep;
        KGDisplaySenderLanguage after;
        bool languageSet;     // its change handler ran (it stores the language)
        bool displaySleepSet; // likewise
    } cases[] = {
        {"english", KGDisplaySenderLanguage::english, true, KGDisplaySenderLanguage::english, false, false},
        {"chinese", KGDisplaySenderLanguage::chinese, true, KGDisplaySenderLanguage::chinese, false, false},
        {std::nullopt, KGDisplaySenderLanguage::chinese, true, KGDisplaySenderLanguage::chinese, false,
         false},
        {"german", KGDisplaySenderLanguage::chinese, false, KGDisplaySenderLanguage::chinese, false, true},
        {"english", KGDisplaySenderLanguage::chinese, true, KGDisplaySenderLanguage::english, true, false},
        {std::nullopt, KGDisplaySenderLanguage::english, true, KGDisplaySenderLanguage::chinese, true, false},
    };
    for (const auto& c : cases) {
        Engine engine(c.stored, c.preventDisplaySleep);
        // A service whose language drifted from the stored one (set without storing).
        if (engine.service->language() != c.before) {
            engine.service->setLanguage(c.before);
            if (c.stored)
                engine.defaults->setString(std::string(KGDisplaySenderLanguageStorage::kDefaultsKey),
                                           *c.stored);
            else
                engine.defaults->remove(std::string(KGDisplaySenderLanguageStorage::kDefaultsKey));
        }
        std::map<std::string, int> writes;
        const int token = engine.defaults->addObserver([&writes](const std::string& key) { ++writes[key]; });
        alignEngineSettings(*engine.service, *engine.defaults);
        engine.defaults->removeObserver(token);
        const std::string name = c.stored.value_or("(none)");
        EXPECT_EQ(engine.service->language(), c.after) << name;
        EXPECT_TRUE(engine.service->preventDisplaySleep());
        EXPECT_EQ(writes[std::string(KGDisplaySenderLanguageStorage::kDefaultsKey)] > 0, c.languageSet)
            << name;
        EXPECT_EQ(writes[KGDisplaySenderService::kPreventDisplaySleepKey] > 0, c.displaySleepSet) << name;
    }
}
