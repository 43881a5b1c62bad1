#include "support/KGLocalizationStore.h"

#include "testing/BuildPaths.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

using namespace lumivane;
using L = KGDisplaySenderLanguage;

namespace {
class StoreTest : public ::testing::Test {
protected:
    testkit::TempDir first;
    testkit::TempDir second;

    void write(const testkit::TempDir& dir, const std::string& name, const std::string& json) {
        std::ofstream(dir.path() / name, std::ios::binary) << json;
    }
    KGLocalizationStore::CandidateList both() {
        return [this](std::string_view code) {
            const std::string file = std::string(code) + ".json";
            return std::vector<std::filesystem::path>{first.path() / file, second.path() / file};
        };
    }
};
} // namespace

TEST_F(StoreTest, FallsBackToEnglishThenToTheBracketedKeyStillFillingPlaceholders) {
    write(first, "en.json", R"({"only.english": "Hello %{name}", "both": "English"})");
    write(first, "de.json", R"({"both": "Deutsch"})");
    KGLocalizationStore store(both());

    EXPECT_EQ(store.string("both", L::german), "Deutsch");
    EXPECT_EQ(store.string("only.english", L::german, {{"name", "Ada"}}), "Hello Ada");
    EXPECT_EQ(store.string("only.english", L::chinese), "Hello %{name}"); // no zh file at all
    EXPECT_EQ(store.string("missing.key", L::french, {{"x", "1"}}), "[[missing.key]]");
    EXPECT_EQ(store.string("missing.%{x}", L::english, {{"x", "1"}}), "[[missing.1]]");
}

TEST(FillPlaceholders, ReplacesEveryExactNameAndLeavesTheRest) {
    struct Case {
        const char* text;
        KGLocalizationStore::Values values;
        const char* expected;
    };
    for (const Case& c : std::vector<Case>{
             {"%{ip} and %{ip}", {{"ip", "10.0.0.2"}}, "10.0.0.2 and 10.0.0.2"},
             {"%{IP} stays, %{ip} goes", {{"ip", "x"}}, "%{IP} stays, x goes"},
             {"keeps %{a}", {}, "keeps %{a}"},
             {"unused value", {{"b", "1"}}, "unused value"},
             {"%{a}%{b}", {{"a", "1"}, {"b", "2"}}, "12"},
             {"open %{a and %{b}", {{"b", "2"}}, "open %{a and 2"},
             {"trailing %{", {{"a", "1"}}, "trailing %{"},
             // A value from outside that looks like a placeholder is inserted as it is.
             {"%{name} on %{ip}", {{"name", "%{ip}"}, {"ip", "10.0.0.2"}}, "%{ip} on 10.0.0.2"},
         })
        EXPECT_EQ(fillPlaceholders(c.text, c.values), c.expected) << c.text;
}

TEST_F(StoreTest, FileWithANonStringValueIsRejectedAndTheNextCandidateUsed) {
    write(first, "fr.json", R"({"k": "premier", "n": 3})");
    write(second, "fr.json", R"({"k": "second"})");
    write(first, "it.json", R"(["not", "an object"])");
    write(second, "it.json", R"({"k": null})");
    write(first, "en.json", R"({"k": "english"})");
    write(first, "de.json", "{\"k\": \"bad utf-8 \xff\"}");
    KGLocalizationStore store(both());

    EXPECT_EQ(store.string("k", L::french), "second");
    EXPECT_EQ(store.string("k", L::italian), "english");
    EXPECT_EQ(store.string("k", L::german), "english");
}

TEST_F(StoreTest, TablesAreReadOncePerProcess) {
    write(first, "en.json", R"({"k": "before"})");
    KGLocalizationStore store(both());
    EXPECT_EQ(store.string("k", L::english), "before");
    EXPECT_EQ(store.string("k", L::chinese), "before"); // zh missing: cached as empty

    std::filesystem::remove(first.path() / "en.json");
    write(first, "zh.json", R"({"k": "之后"})");
    EXPECT_EQ(store.string("k", L::english), "before");
    EXPECT_EQ(store.string("k", L::chinese), "before");
}

TEST_F(StoreTest, ConcurrentFirstLookupsLoadTheLanguageOnce) {
    write(second, "de.json", R"({"k": "Deutsch"})");
    std::atomic<int> looks{0};
    KGLocalizationStore store([&looks, files = both()](std::string_view code) {
        ++looks;
        return files(code);
    });
    std::vector<std::thread> threads;
    std::vector<std::string> results(8);
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = store.string("k", L::german); });
    for (auto& t : threads)
        t.join();
    for (const auto& r : results)
        EXPECT_EQ(r, "Deutsch");
    EXPECT_EQ(looks, 1); // the language's files were looked for once
}

TEST(KGLocalizationStoreCandidates, ExecutableFolderFirstAndTheSourceTreeOnlyInDevelopmentBuilds) {
    const auto candidates = KGLocalizationStore::defaultCandidates("de");
    const auto exe = KGLocalizationStore::executableDirectory();
    ASSERT_GE(candidates.size(), 4u);
    EXPECT_EQ(candidates[0], exe / "de.json");
    EXPECT_EQ(candidates[1], exe / "languages" / "de.json");
    EXPECT_EQ(candidates[2], exe.parent_path() / "share" / "lumivane" / "languages" / "de.json");
    const auto sourceFile = testkit::sourceFolder() / "resources" / "languages" / "de.json";
    if (LUMIVANE_DEVELOPMENT_BUILD) {
        EXPECT_EQ(candidates.back(), sourceFile);
    } else {
        // An installed build never reads a folder of the machine that built it.
        EXPECT_EQ(std::count(candidates.begin(), candidates.end(), sourceFile), 0);
    }
}

TEST(KGLocalizationStoreCandidates, TheBuildsOwnLanguageFilesAreFoundBesideItsPrograms) {
    // Any build lays its language files out as an installation does, so the first file found is
    // the build's own, whether or not the source tree is a fallback.
    const auto exe = KGLocalizationStore::executableDirectory();
    std::optional<std::filesystem::path> found;
    for (const auto& candidate : KGLocalizationStore::defaultCandidates("en"))
        if (std::filesystem::exists(candidate)) {
            found = candidate;
            break;
        }
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, exe.parent_path() / "share" / "lumivane" / "languages" / "en.json");
}
