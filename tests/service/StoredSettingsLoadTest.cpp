// The stored settings at start, as a careless person or another program may leave them: the
// program always starts. A file that cannot be used whole (cut short, nested past 64 levels,
// over 16 MB) is kept aside as ".corrupt" with a line on standard error and in the log, and the
// start takes the defaults; a stored session list of more than 256 sessions is kept aside in a
// file of its own while the other settings stay; a text past 1 KiB costs that field alone.
#include "ServiceTestKit.h"

#include "platform/Paths.h"
#include "platform/sim/FakeClock.h"
#include "platform/sim/MemoryUnifiedLog.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>

using namespace lumivane;
using namespace lumivane::testkit;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr const char* kChoiceKey = "qel.autoConnect";

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A settings file as the program writes it: one choice and the given session records.
std::string settingsFile(const fs::path& scratch, const json& records,
                         const std::function<void(UserDefaults&)>& more = {}) {
    fs::remove(scratch);
    {
        FileUserDefaults defaults(scratch);
        defaults.setBool(kChoiceKey, true);
        defaults.setBool(KGDisplaySenderService::kAudioRepairedKey, true);
        const std::string text = records.dump();
        defaults.setData(PersistedSession::kDefaultsKey, std::vector<uint8_t>(text.begin(), text.end()));
        if (more) more(defaults);
    }
    return readAll(scratch);
}

// `levels` arrays, one inside the other.
json nested(size_t levels) {
    json value = json::array();
    for (size_t i = 1; i < levels; ++i)
        value = json::array({std::move(value)});
    return value;
}

enum class LoadOutcome {
    restored,          // the stored session and choice come back
    fileKeptAside,     // the file is kept as .corrupt.1; defaults
    sessionsKeptAside, // the choice stays; the session list is kept under its own key; one new session
};

} // namespace

TEST(StoredSettingsAtStart, EveryFileStartsAndABadOneIsKeptAside) {
    TempDir temp;
    const fs::path scratch = temp.path() / "scratch.json";
    const json record = fullRecord(); // its preset: smooth1080p60
    const std::string valid = settingsFile(scratch, json::array({record}));
    const std::string deepest = settingsFile(scratch, json::array({record}), [](UserDefaults& d) {
        ASSERT_TRUE(d.setJson("deep", nested(61)));
        EXPECT_FALSE(d.setJson("deeper", nested(62))); // never written: it would cost the whole file
    });
    std::string tooDeep = deepest;
    tooDeep.replace(tooDeep.find("[]"), 2, "[[]]");
    json longAddress = record;
    longAddress["receiverIP"] = std::string(70 * 1024, '7');

    struct Case {
        const char* what;
        std::string text;
        LoadOutcome outcome;
    };
    // The settings file's own nesting is three deep above a stored value.
    const Case cases[] = {
        {"valid", valid, LoadOutcome::restored},
        {"truncated", valid.substr(0, valid.size() / 2), LoadOutcome::fileKeptAside},
        {"64 deep", deepest, LoadOutcome::restored},
        {"65 deep", tooDeep, LoadOutcome::fileKeptAside},
        {"20,000 deep",
         R"({"format":1,"values":{"deep":{"type":"json","value":)" + std::string(20000, '[') +
             std::string(20000, ']') + "}}}",
         LoadOutcome::fileKeptAside},
        {"17 MB",
         R"({"format":1,"values":{"big":{"type":"string","value":")" + std::string(17 << 20, 'a') + "\"}}}",
         LoadOutcome::fileKeptAside},
        {"3,000 sessions", settingsFile(scratch, json(std::vector<json>(3000, record))),
         LoadOutcome::sessionsKeptAside},
        // That field alone is dropped; the session and the rest of its record are restored.
        {"70 kB receiver value",
         settingsFile(scratch, json::array({longAddress}),
                      [&](UserDefaults& d) {
                          d.setString(KGDisplaySenderSession::kReceiverIPKey, longAddress["receiverIP"]);
                      }),
         LoadOutcome::restored},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir home;
        const fs::path file = home.path() / "defaults.json";
        const fs::path aside = home.path() / "defaults.json.corrupt.1";
        std::ofstream(file, std::ios::binary) << c.text;
        auto log = std::make_shared<MemoryUnifiedLog>();
        UnifiedLog::setShared(log);
        FakeClock clock;

        ::testing::internal::CaptureStderr();
        const auto started = std::chrono::steady_clock::now();
        auto defaults = std::make_shared<FileUserDefaults>(file);
        UserDefaults::setStandard(defaults); // the sessions read their last address there
        auto service = serviceOver(defaults, clock, std::make_shared<FakeNeighbours>());
        const auto took = std::chrono::steady_clock::now() - started;
        const std::string said = ::testing::internal::GetCapturedStderr();
        std::cout << "[ start    ] " << c.what << ": "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";

        ASSERT_EQ(service->sessions().size(), 1u);
        const auto& session = *service->sessions().front();
        EXPECT_LE(session.receiverIP().size(), kMaxStoredOutsideText);
        size_t loggedAside = 0;
        for (const auto& entry : log->all())
            if (entry.message.find("is unusable") != std::string::npos) ++loggedAside;

        switch (c.outcome) {
        case LoadOutcome::restored:
            EXPECT_EQ(session.capturePreset(), KGDisplayCapturePreset::smooth1080p60);
            EXPECT_EQ(defaults->boolValue(kChoiceKey), true);
            EXPECT_FALSE(fs::exists(aside));
            EXPECT_EQ(loggedAside, 0u);
            break;
        case LoadOutcome::fileKeptAside:
            EXPECT_EQ(session.capturePreset(), KGDisplayCapturePreset::standard1440p);
            EXPECT_FALSE(defaults->contains(kChoiceKey));
            ASSERT_TRUE(fs::exists(aside));
            EXPECT_TRUE(readAll(aside) == c.text); // not EXPECT_EQ: no megabytes in the failure text
            EXPECT_NE(said.find("moved to " + aside.string()), std::string::npos) << said.substr(0, 2000);
            EXPECT_EQ(loggedAside, 1u);
            break;
        case LoadOutcome::sessionsKeptAside:
            EXPECT_EQ(session.capturePreset(), KGDisplayCapturePreset::standard1440p);
            EXPECT_EQ(session.receiverIP(), "");
            EXPECT_EQ(defaults->boolValue(kChoiceKey), true);
            EXPECT_FALSE(fs::exists(aside));
            // The list is kept in a file of its own, not in the settings every later save writes.
            EXPECT_TRUE(fs::remove(paths::configDir() / "unreadable-sessions.1.json"));
            EXPECT_FALSE(defaults->contains(KGDisplaySenderService::kUnreadableSessionsKey));
            break;
        }
        service.reset();
        UserDefaults::setStandard(nullptr);
        UnifiedLog::setShared(nullptr);
    }
}
