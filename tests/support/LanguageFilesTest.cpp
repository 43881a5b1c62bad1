// The shipped language files: every key the code looks up has a text in all five languages, and
// each translation fills the same placeholders as the English text.
#include "support/KGDisplaySenderStatusState.h"
#include "support/KGStreamSettings.h"

#include "platform/AtomicFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

using namespace lumivane;

namespace {
const std::filesystem::path kRoot = LUMIVANE_SOURCE_ROOT;

std::map<std::string, std::string> languageFile(const std::string& code) {
    auto bytes = readWholeFile(kRoot / "resources" / "languages" / (code + ".json"));
    if (!bytes) return {};
    auto json = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    std::map<std::string, std::string> table;
    if (!json.is_object()) return table;
    for (const auto& [key, value] : json.items())
        if (value.is_string()) table[key] = value.get<std::string>();
    return table;
}

// Quoted dotted "sender." names in the sources (file names such as sender.log, sender.lock and
// sender.socket aside), plus the keys the code builds from a prefix and a case name.
std::set<std::string> keysUsedByTheCode() {
    std::set<std::string> keys;
    const std::regex literal(R"re("(sender\.[a-z0-9_]+(?:\.[a-z0-9_]+)*)")re");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kRoot / "src")) {
        const auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".h") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        for (std::sregex_iterator it(source.begin(), source.end(), literal), end; it != end; ++it) {
            const std::string key = (*it)[1];
            if (!key.ends_with(".log") && !key.ends_with(".lock") && !key.ends_with(".socket"))
                keys.insert(key);
        }
    }
    for (int c = 0; c < KGDisplaySenderStatusState::kCaseCount; ++c)
        keys.insert(statusKey(static_cast<KGDisplaySenderStatusState::Case>(c)));
    for (auto preference : allCases<KGDisplayCodecPreference>())
        keys.insert("sender.codec.hint." + std::string(rawValue(preference)));
    return keys;
}

std::multiset<std::string> placeholders(const std::string& text) {
    std::multiset<std::string> names;
    const std::regex placeholder(R"(%\{([^}]*)\})");
    for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it)
        names.insert((*it)[1]);
    return names;
}

const char* const kCodes[] = {"it", "en", "de", "fr", "zh"};
} // namespace

TEST(LanguageFiles, EveryKeyUsedInTheCodeHasATextInEveryLanguage) {
    const auto keys = keysUsedByTheCode();
    ASSERT_TRUE(keys.contains("sender.status.connecting"));
    ASSERT_TRUE(keys.contains("sender.receiver_summary"));
    for (const char* code : kCodes) {
        const auto table = languageFile(code);
        ASSERT_FALSE(table.empty()) << code << ".json does not parse as an object of strings";
        for (const auto& key : keys) {
            const auto found = table.find(key);
            ASSERT_NE(found, table.end()) << code << ".json lacks " << key;
            EXPECT_FALSE(found->second.empty()) << code << ".json: " << key;
        }
    }
}

TEST(LanguageFiles, TranslationsHaveTheSameKeysAndPlaceholdersAsEnglish) {
    const auto english = languageFile("en");
    for (const char* code : kCodes) {
        const auto table = languageFile(code);
        std::set<std::string> keys, englishKeys;
        for (const auto& [k, v] : table)
            keys.insert(k);
        for (const auto& [k, v] : english)
            englishKeys.insert(k);
        EXPECT_EQ(keys, englishKeys) << code;
        for (const auto& [key, text] : table) {
            if (english.contains(key)) {
                EXPECT_EQ(placeholders(text), placeholders(english.at(key))) << code << " " << key;
            }
        }
    }
}
