#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/UserDefaultsStores.h"

#include "BeforeRename.h"
#include "platform/UserDefaultsRecords.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <optional>

using namespace lumivane;

namespace {
struct Record {
    std::string name;
    int count = 0;
};
void to_json(nlohmann::json& j, const Record& r) {
    j = {{"name", r.name}, {"count", r.count}};
}
void from_json(const nlohmann::json& j, Record& r) {
    j.at("name").get_to(r.name);
    j.at("count").get_to(r.count);
}

void fill(UserDefaults& d) {
    d.setBool("b", true);
    d.setInteger("i", -42);
    d.setDouble("d", 1.5);
    d.setString("s", "hello\nworld");
    d.setData("data", {0, 1, 254, 255});
    d.setStringArray("sa", {"x", "y"});
    d.setStringDictionary("sd", {{"k", "v"}});
    d.setJson("j", nlohmann::json::array({{{"a", 1}}, 2}));
}

void expectTypedReads(const UserDefaults& d) {
    EXPECT_EQ(d.boolValue("b"), true);
    EXPECT_EQ(d.integer("i"), -42);
    EXPECT_EQ(d.doubleValue("d"), 1.5);
    EXPECT_EQ(d.string("s"), "hello\nworld");
    EXPECT_EQ(d.data("data"), (UserDefaults::Data{0, 1, 254, 255}));
    EXPECT_EQ(d.stringArray("sa"), (UserDefaults::StringArray{"x", "y"}));
    EXPECT_EQ(d.stringDictionary("sd"), (UserDefaults::StringDictionary{{"k", "v"}}));
    EXPECT_EQ(d.json("j"), nlohmann::json::array({{{"a", 1}}, 2}));

    // A read of another type is absent, not a conversion.
    EXPECT_FALSE(d.boolValue("i"));
    EXPECT_FALSE(d.integer("b"));
    EXPECT_FALSE(d.integer("d"));
    EXPECT_FALSE(d.string("data"));
    EXPECT_FALSE(d.data("s"));
    EXPECT_FALSE(d.stringArray("sd"));
    EXPECT_FALSE(d.stringDictionary("sa"));
    EXPECT_FALSE(d.json("sa"));
    EXPECT_FALSE(d.string("missing"));
    // A stored integer reads as a double, as a stored number does.
    EXPECT_EQ(d.doubleValue("i"), -42.0);
}
} // namespace

TEST(UserDefaults, TypedReadsReturnAbsentForOtherTypesInBothBackends) {
    MemoryUserDefaults memory;
    fill(memory);
    expectTypedReads(memory);

    FileUserDefaults file(paths::configDir() / "defaults.json");
    fill(file);
    expectTypedReads(file);
}

TEST(UserDefaults, FileBackendKeepsTypesAcrossReloadWithPrivateMode) {
    auto path = paths::configDir() / "defaults.json";
    {
        FileUserDefaults d(path);
        fill(d);
        d.setInteger("gone", 1);
        d.remove("gone");
    }
    FileUserDefaults reloaded(path);
    expectTypedReads(reloaded);
    EXPECT_FALSE(reloaded.contains("gone"));

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(path.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(UserDefaults, EachCorruptFileIsMovedAsideUnderTheNextNumberAndTheLastThreeAreKept) {
    auto path = paths::configDir() / "defaults.json";
    std::filesystem::create_directories(path.parent_path());
    auto copy = [&](int number) {
        auto aside = path;
        aside += ".corrupt." + std::to_string(number);
        return aside;
    };
    for (int load = 1; load <= 5; ++load) {
        std::ofstream(path) << "{ not json " << load;
        FileUserDefaults d(path);
        EXPECT_FALSE(d.contains("anything"));
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    EXPECT_FALSE(std::filesystem::exists(copy(1)));
    EXPECT_FALSE(std::filesystem::exists(copy(2)));
    for (int number = 3; number <= 5; ++number) {
        std::ifstream in(copy(number));
        std::string kept((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(kept, "{ not json " + std::to_string(number)) << number;
    }
}

TEST(UserDefaults, AFileThatCannotBeReadIsMovedAsideNeverWrittenOver) {
    // Things in the settings file's place that open or read refuses, even for root; a link is
    // not followed, so its target holds settings the store never read.
    using Path = std::filesystem::path;
    struct Case {
        std::string name;
        std::function<void(const Path& file, const Path& elsewhere)> put;
        std::function<void(const Path& aside, const Path& elsewhere)> expectKept;
    };
    const std::vector<Case> cases = {
        {"a folder",
         [](const Path& file, const Path&) {
             std::filesystem::create_directories(file);
             std::ofstream(file / "inside") << "kept";
         },
         [](const Path& aside, const Path&) {
             EXPECT_TRUE(std::filesystem::is_directory(aside));
             EXPECT_TRUE(std::filesystem::exists(aside / "inside"));
         }},
        {"a symbolic link",
         [](const Path& file, const Path& elsewhere) { std::filesystem::create_symlink(elsewhere, file); },
         [](const Path& aside, const Path& elsewhere) {
             EXPECT_TRUE(std::filesystem::is_symlink(aside));
             EXPECT_EQ(FileUserDefaults(elsewhere).string("stays"), "as it was");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TempHome home;
        const auto file = paths::configDir() / "defaults.json";
        const auto elsewhere = paths::configDir() / "elsewhere.json";
        FileUserDefaults(elsewhere).setString("stays", "as it was");
        c.put(file, elsewhere);
        auto aside = file;
        aside += ".corrupt.1";
        {
            FileUserDefaults d(file);
            EXPECT_EQ(d.setAsideFile(), aside.string());
            EXPECT_FALSE(d.contains("stays"));
            EXPECT_TRUE(d.setString("name", "value"));
            EXPECT_FALSE(d.unsavedReason());
        }
        c.expectKept(aside, elsewhere);
        EXPECT_EQ(FileUserDefaults(file).string("name"), "value");
    }
}

TEST(UserDefaults, AnUnreadableFileThatCannotBeMovedAsideKeepsChangesUnsavedUntilItGoes) {
    testkit::TempHome home;
    // A name so long that no ".corrupt.N" beside it is a valid name (over 255 bytes): the move
    // fails, while the temporary file of a save (8 bytes more) still fits.
    const auto file = paths::configDir() / std::string(246, 'd');
    std::filesystem::create_directories(file);
    std::ofstream(file / "inside") << "kept";
    FileUserDefaults d(file);
    EXPECT_FALSE(d.setAsideFile());
    EXPECT_TRUE(d.setString("name", "value"));
    EXPECT_TRUE(d.unsavedReason());
    EXPECT_FALSE(d.saveUnsaved());
    EXPECT_TRUE(std::filesystem::exists(file / "inside"));

    std::filesystem::remove_all(file);
    EXPECT_TRUE(d.saveUnsaved());
    EXPECT_EQ(FileUserDefaults(file).string("name"), "value");
}

TEST(UserDefaults, HeldSavesWriteTheFileOnceAndTheSameValueAgainNotAtAll) {
    const auto file = paths::configDir() / "defaults.json";
    FileUserDefaults d(file);
    int writes = 0;
    std::optional<testkit::BeforeRename> counting;
    counting.emplace([&](const std::filesystem::path&) { ++writes; });
    {
        UserDefaults::SavesHeld outer(d);
        {
            UserDefaults::SavesHeld inner(d);
            for (int i = 0; i < 100; ++i)
                d.setInteger("item." + std::to_string(i), i);
            d.remove("item.7");
        }
        EXPECT_EQ(d.integer("item.99"), 99);
        EXPECT_EQ(writes, 0);
        EXPECT_FALSE(FileUserDefaults(file).contains("item.99"));
    }
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(d.unsavedReason());
    d.setInteger("item.5", 5);
    EXPECT_EQ(writes, 1);
    d.setInteger("item.5", 6);
    EXPECT_EQ(writes, 2);
    counting.reset();
    FileUserDefaults reread(file);
    EXPECT_EQ(reread.integer("item.99"), 99);
    EXPECT_EQ(reread.integer("item.5"), 6);
    EXPECT_FALSE(reread.contains("item.7"));
}

TEST(UserDefaults, EntryWhoseValueDoesNotMatchItsTypeReadsAsAbsent) {
    auto path = paths::configDir() / "defaults.json";
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << R"({"format":1,"values":{
        "a":{"type":"integer","value":"12"},
        "b":{"type":"data","value":"!!!"},
        "c":{"type":"strings","value":["x",1]},
        "d":{"type":"nonsense","value":1},
        "e":{"type":"integer","value":12}}})";
    FileUserDefaults d(path);
    EXPECT_FALSE(d.contains("a"));
    EXPECT_FALSE(d.contains("b"));
    EXPECT_FALSE(d.contains("c"));
    EXPECT_FALSE(d.contains("d"));
    EXPECT_EQ(d.integer("e"), 12);
}

// What a newer version (or a person) wrote in a form this store does not read survives its saves.
TEST(UserDefaults, EntriesItCannotReadAreWrittenBackAsTheyWereUntilTheirKeyIsSet) {
    auto path = paths::configDir() / "defaults.json";
    std::filesystem::create_directories(path.parent_path());
    const auto unknown = nlohmann::json::parse(R"({"type":"date","value":"2031-01-01T00:00:00Z"})");
    const auto misshapen = nlohmann::json::parse(R"({"type":"integer","value":"12"})");
    const auto bare = nlohmann::json::parse(R"([1, {"x": null}])");
    std::ofstream(path) << nlohmann::json{{"format", 1},
                                          {"values",
                                           {{"future", unknown},
                                            {"misshapen", misshapen},
                                            {"bare", bare},
                                            {"replaced", unknown},
                                            {"known", {{"type", "integer"}, {"value", 7}}}}}};
    {
        FileUserDefaults d(path);
        EXPECT_FALSE(d.contains("future"));
        EXPECT_EQ(d.integer("known"), 7);
        ASSERT_TRUE(d.setBool("added", true));
        ASSERT_TRUE(d.setInteger("replaced", 3));
    }
    std::ifstream in(path);
    const auto values = nlohmann::json::parse(in)["values"];
    EXPECT_EQ(values["future"], unknown);
    EXPECT_EQ(values["misshapen"], misshapen);
    EXPECT_EQ(values["bare"], bare);
    FileUserDefaults reloaded(path);
    EXPECT_EQ(reloaded.integer("replaced"), 3);
    EXPECT_EQ(reloaded.boolValue("added"), true);
    EXPECT_EQ(reloaded.integer("known"), 7);
    ASSERT_TRUE(reloaded.remove("future"));
    ASSERT_TRUE(FileUserDefaults(path).remove("misshapen"));
    std::ifstream again(path);
    const auto after = nlohmann::json::parse(again)["values"];
    EXPECT_FALSE(after.contains("future"));
    EXPECT_FALSE(after.contains("misshapen"));
    EXPECT_EQ(after["bare"], bare);
}

TEST(UserDefaults, EncodedRecordsRoundTripAndBadDataIsAbsent) {
    MemoryUserDefaults d;
    d.setEncoded("r", Record{"iMac", 3});
    auto r = d.decoded<Record>("r");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->name, "iMac");
    EXPECT_EQ(r->count, 3);

    d.setData("bad", {'{', 'x'});
    EXPECT_FALSE(d.decoded<Record>("bad"));
    d.setString("string", R"({"name":"a","count":1})");
    EXPECT_FALSE(d.decoded<Record>("string"));
    d.setData("wrongShape", {'[', ']'});
    EXPECT_FALSE(d.decoded<Record>("wrongShape"));
}

TEST(UserDefaults, ObserversHearEveryChangeAndStandardFollowsTheTemporaryHome) {
    testkit::TempHome home;
    auto& d = UserDefaults::standard();
    std::vector<std::string> keys;
    int token = d.addObserver([&](const std::string& key) { keys.push_back(key); });
    d.setBool("qel.test", true);
    d.remove("qel.test");
    d.removeObserver(token);
    d.setBool("qel.after", true);
    EXPECT_EQ(keys, (std::vector<std::string>{"qel.test", "qel.test"}));
    EXPECT_TRUE(std::filesystem::exists(home.root() / ".config/Lumivane/defaults.json"));
}

// Text from the network need not be UTF-8; once stored it must neither break the file nor stop
// later writes, and it reads back by the key it was written with.
TEST(UserDefaults, TextThatIsNotUtf8IsStoredReplacedAndBlocksNothing) {
    testkit::TempHome home;
    const auto file = home.root() / "defaults.json";
    {
        FileUserDefaults d(file);
        d.setString("name", "Kitchen\xFF iMac");
        d.setStringDictionary("hints", {{"a\xC3", "b\xED\xA0\x80"}});
        d.setJson("j", {{"k\xFF", {"\xF4\x90\x80\x80"}}});
        d.setString("key\xFF", "value");
        d.setBool("unrelated", true);
        EXPECT_EQ(d.string("name"), "Kitchen\uFFFD iMac");
        EXPECT_EQ(d.string("key\xFF"), "value");
    }
    FileUserDefaults fresh(file);
    EXPECT_EQ(fresh.boolValue("unrelated"), true);
    EXPECT_EQ(fresh.string("name"), "Kitchen\uFFFD iMac");
    EXPECT_EQ(fresh.stringDictionary("hints"),
              (UserDefaults::StringDictionary{{"a\uFFFD", "b\uFFFD\uFFFD\uFFFD"}}));
    EXPECT_EQ(fresh.json("j"), (nlohmann::json{{"k\uFFFD", {"\uFFFD\uFFFD\uFFFD\uFFFD"}}}));
    EXPECT_EQ(fresh.string("key\xFF"), "value");
    EXPECT_EQ(fresh.string("key\uFFFD"), "value");
}

// A change the file cannot take just now (here the folder it goes into is a plain file, which
// stops root as well) is kept and heard, and stays unsaved until a save succeeds. Still unsaved on
// the way out, it goes to the unsaved file, which the next start over the same settings takes up
// and saves; a start over other settings leaves it alone.
TEST(UserDefaults, AChangeThatCannotBeSavedIsKeptUntilASaveSucceedsEvenAcrossAStart) {
    testkit::TempHome home;
    const auto folder = home.root() / "config";
    const auto file = folder / "defaults.json";
    const auto unsaved = home.root() / "runtime" / "unsaved-settings.json";
    {
        FileUserDefaults d(file, unsaved);
        d.setString("stays", "as it was");
        d.setString("goes", "soon removed");
    }
    std::filesystem::rename(folder, home.root() / "config.saved");
    std::ofstream(folder) << "in the way";
    {
        FileUserDefaults d(file, unsaved);
        int heard = 0;
        d.addObserver([&](const std::string&) { ++heard; });
        bool kept = false;
        EXPECT_NO_THROW(kept = d.setString("name", "value"));
        EXPECT_TRUE(kept);
        EXPECT_TRUE(d.remove("goes"));
        EXPECT_EQ(d.string("name"), "value");
        EXPECT_EQ(heard, 2);
        EXPECT_TRUE(d.unsavedReason());
        EXPECT_FALSE(d.saveUnsaved());
        EXPECT_TRUE(d.keepUnsavedForNextStart());
    }
    EXPECT_TRUE(std::filesystem::exists(unsaved));
    std::filesystem::remove(folder);
    std::filesystem::rename(home.root() / "config.saved", folder);
    {
        FileUserDefaults other(home.root() / "other.json", unsaved);
        EXPECT_FALSE(other.contains("name"));
    }
    EXPECT_TRUE(std::filesystem::exists(unsaved));
    {
        FileUserDefaults d(file, unsaved);
        EXPECT_FALSE(d.unsavedReason());
        EXPECT_FALSE(std::filesystem::exists(unsaved));
    }
    FileUserDefaults reread(file);
    EXPECT_EQ(reread.string("name"), "value");
    EXPECT_EQ(reread.string("stays"), "as it was");
    EXPECT_FALSE(reread.contains("goes"));
}

TEST(UserDefaults, AValueTheFileCanNeverHoldIsRefusedAndNothingThrows) {
    testkit::TempHome home;
    FileUserDefaults d(home.root() / "defaults.json");
    bool kept = true;
    EXPECT_NO_THROW(kept = d.setDouble("level", std::nan("")));
    EXPECT_FALSE(kept);
    EXPECT_FALSE(d.contains("level"));
    EXPECT_FALSE(d.unsavedReason());
}

// The unsaved file lies in a folder of this user's, but is read as outside input all the same.
TEST(UserDefaults, AnUnusableUnsavedFileIsMovedAsideAndTakesNothing) {
    testkit::TempHome home;
    const auto file = home.root() / "defaults.json";
    const auto unsaved = home.root() / "unsaved-settings.json";
    const std::string forFile = R"({"format": 1, "settings": ")" + file.string() + R"(", )";
    const std::string texts[] = {
        "{ not json",
        forFile + R"("values": )" + std::string(50000, '[') + std::string(50000, ']') + "}",
        R"({"format": "1", "settings": 5})",
        forFile + R"("values": [], "removed": {}})",
    };
    for (const auto& text : texts) {
        std::filesystem::remove(std::filesystem::path(unsaved) += ".corrupt.1");
        std::ofstream(unsaved) << text;
        FileUserDefaults d(file, unsaved);
        EXPECT_FALSE(d.unsavedReason());
        EXPECT_FALSE(std::filesystem::exists(unsaved));
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(unsaved) += ".corrupt.1"));
    }
    // Entries of the wrong shape are skipped one by one; the good one is taken.
    std::ofstream(unsaved) << forFile
                           << R"("values": {"good": {"type": "bool", "value": true}, "bad": {"type": "bool",
                                  "value": 3}, "odd": 7}, "removed": [1, "gone"]})";
    FileUserDefaults d(file, unsaved);
    EXPECT_EQ(d.boolValue("good"), true);
    EXPECT_FALSE(d.contains("bad"));
    EXPECT_FALSE(std::filesystem::exists(unsaved));
}
