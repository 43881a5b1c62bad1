// Add-on manifests from the program's folder and the user's, merged, overridden and versioned.
#include "service/KGAddonStore.h"
#include "platform/UserDefaultsStores.h"
#include "platform/sim/MemoryUnifiedLog.h"
#include "testing/BuildPaths.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <fstream>

using namespace lumivane;
namespace fs = std::filesystem;

namespace {

std::string manifest(const std::string& id, const std::string& name, const std::string& capabilities,
                     const std::string& extra = "", bool defaultEnabled = true) {
    return R"({"id":")" + id + R"(","name":")" + name + R"(","version":"1","summary":"s","capabilities":[)" +
           capabilities + R"(],"experimental":false,"defaultEnabled":)" +
           (defaultEnabled ? "true" : "false") + extra + "}";
}

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

class AddonStore : public ::testing::Test {
protected:
    std::unique_ptr<KGAddonStore> make(bool withBundle = true) {
        return std::make_unique<KGAddonStore>(KGAddonStore::Environment{
            withBundle ? std::optional<fs::path>(bundle) : std::nullopt, root / "Addons", defaults});
    }
    const fs::path root = fs::path(std::getenv("HOME")) / "addons-test";
    const fs::path bundle = root / "bundle";
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
};

} // namespace

TEST(KGAddonManifest, StrictDecoding) {
    const std::pair<std::string, bool> cases[] = {
        {manifest("a", "A", R"("network-link")"), true},
        {manifest("a", "A", R"("network-link","telepathy")"), false},
        {manifest("a", "A", R"("audio-relay")", R"(,"websiteURL":null)"), true},
        {manifest("a", "A", R"("audio-relay")", R"(,"author":7)"), false},
        {R"({"id":"a","name":"A","version":"1","summary":"s","capabilities":[],"experimental":null,"defaultEnabled":true})",
         false},
        {R"({"id":"a","name":"A","version":"1","capabilities":[],"experimental":false,"defaultEnabled":true})",
         false},
        {"[]", false},
        {"not json", false},
    };
    for (const auto& [text, ok] : cases) {
        SCOPED_TRACE(text);
        auto decoded = KGAddonManifest::decode(text);
        EXPECT_EQ(decoded.has_value(), ok);
        if (decoded) {
            EXPECT_EQ(KGAddonManifest::decode(decoded->encode()), decoded);
        }
    }
    EXPECT_FALSE(KGAddonManifest::decode(manifest("a", "A", "", R"(,"websiteURL":null)"))->websiteURL);
}

TEST(KGAddonManifest, VersionOrder) {
    const std::pair<const char*, int> cases[] = {
        {"1.0", 1},    {"1.0.1", 0}, {"1.0.1.0", 0}, {"0.9", 1},     {"v2", 1},
        {"1.0.2", -1}, {"1.1", -1},  {"2", -1},      {"1..0.1.", 0}, {"+1.0.1", 0},
    };
    for (const auto& [minimum, expected] : cases) {
        SCOPED_TRACE(minimum);
        EXPECT_EQ(compareAddonVersion(KGAddonStore::kSenderAddonVersion, minimum), expected);
    }
}

TEST_F(AddonStore, BundledCopiesUserOverridesAndOrder) {
    write(bundle / "net.json", manifest("net", "beta", R"("network-link")"));
    write(bundle / "sound.json", manifest("sound", "Alpha", R"("audio-relay")"));
    write(root / "Addons/User/mine.JSON", manifest("sound", "Aardvark", R"("audio-relay")", "", false));
    write(root / "Addons/User/.hidden.json", manifest("hidden", "H", R"("input-dockstation")"));
    write(root / "Addons/User/notes.json.txt", manifest("txt", "T", R"("input-dockstation")"));
    write(root / "Addons/User/deep/input.json", manifest("input", "Input", R"("input-dockstation")"));
    auto store = make();

    EXPECT_TRUE(fs::exists(root / "Addons/Official/net.json"));
    std::vector<std::pair<std::string, KGAddonOrigin>> listed;
    for (const auto& record : store->addons())
        listed.emplace_back(record.manifest.name, record.origin);
    const std::vector<std::pair<std::string, KGAddonOrigin>> expected{
        {"beta", KGAddonOrigin::bundled}, {"Aardvark", KGAddonOrigin::user}, {"Input", KGAddonOrigin::user}};
    EXPECT_EQ(listed, expected);
    EXPECT_TRUE(store->isCapabilityEnabled(KGAddonCapability::networkLink));
    EXPECT_FALSE(store->isCapabilityEnabled(KGAddonCapability::audioRelay)); // the user's copy is off
    EXPECT_TRUE(store->isCapabilityEnabled(KGAddonCapability::inputDockstation));

    // Without the program's folder the copies made earlier still load as the program's own.
    fs::remove_all(root / "Addons/User");
    auto later = make(false);
    ASSERT_EQ(later->addons().size(), 2u);
    EXPECT_EQ(later->addons()[0].manifest.name, "Alpha");
    EXPECT_EQ(later->addons()[0].origin, KGAddonOrigin::bundled);
}

TEST_F(AddonStore, OverridesSurviveARefreshAndMalformedOnesReadAsNone) {
    write(bundle / "net.json", manifest("net", "Net", R"("network-link")"));
    auto store = make();
    ASSERT_EQ(store->addons().size(), 1u);
    store->setEnabled(false, store->addons()[0]);
    store->refresh();
    EXPECT_FALSE(store->isCapabilityEnabled(KGAddonCapability::networkLink));
    EXPECT_FALSE(make()->isCapabilityEnabled(KGAddonCapability::networkLink));
    defaults->setJson(KGAddonStore::kEnabledOverridesKey, {{"net", "no"}});
    EXPECT_TRUE(store->isCapabilityEnabled(KGAddonCapability::networkLink));
}

TEST_F(AddonStore, AMinimumAboveTheSenderGrantsNothingButAnotherRecordStillMay) {
    write(bundle / "a.json", manifest("a", "A", R"("network-link")", R"(,"minimumSenderVersion":"1.1")"));
    auto store = make();
    EXPECT_FALSE(store->isCapabilityEnabled(KGAddonCapability::networkLink));
    write(bundle / "b.json", manifest("b", "B", R"("network-link")", R"(,"minimumSenderVersion":"")"));
    store->refresh();
    EXPECT_TRUE(store->isCapabilityEnabled(KGAddonCapability::networkLink));
}

TEST_F(AddonStore, LinksAndLargeManifestsInTheAddonsFolderAreSkippedWithOneLineEach) {
    auto log = std::make_shared<MemoryUnifiedLog>();
    UnifiedLog::setShared(log);
    const size_t limit = KGAddonStore::kManifestByteLimit;
    const auto padded = [](std::string text, size_t size) {
        return text + std::string(size - text.size(), ' ');
    };
    write(root / "elsewhere/linked.json", manifest("linked", "Linked", R"("network-link")"));
    write(root / "Addons/User/big.json", padded(manifest("big", "Big", R"("audio-relay")"), limit + 1));
    write(root / "Addons/User/edge.json", padded(manifest("edge", "Edge", R"("audio-relay")"), limit));
    fs::create_symlink(root / "elsewhere/linked.json", root / "Addons/User/linked.json");
    fs::create_directories(root / "Addons/Official");
    fs::create_symlink(root / "elsewhere/linked.json", root / "Addons/Official/copy.json");
    // The program's own folder may link its manifests.
    write(bundle / "real/net.json", manifest("net", "Net", R"("network-link")"));
    fs::create_symlink(bundle / "real/net.json", bundle / "net.json");

    auto store = make();
    store->refresh();
    std::vector<std::string> names;
    for (const auto& record : store->addons())
        names.push_back(record.manifest.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Net", "Edge"}));
    EXPECT_FALSE(store->isCapabilityEnabled(KGAddonCapability::inputDockstation));

    std::vector<std::string> lines;
    for (const auto& entry : log->all())
        if (entry.message.starts_with("[qel] add-ons: ")) lines.push_back(entry.message);
    const std::string folder = (root / "Addons").string();
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[qel] add-ons: skipped " + folder + "/Official/copy.json: it is a symbolic link",
                         "[qel] add-ons: skipped " + folder + "/User/big.json: it is larger than 64 KiB",
                         "[qel] add-ons: skipped " + folder + "/User/linked.json: it is a symbolic link",
                     }));

    // Once the file fits it loads; if it grows again, that is said again.
    write(root / "Addons/User/big.json", manifest("big", "Big", R"("audio-relay")"));
    store->refresh();
    EXPECT_EQ(store->addons().size(), 3u);
    write(root / "Addons/User/big.json", padded(manifest("big", "Big", R"("audio-relay")"), 2 * limit));
    store->refresh();
    size_t bigLines = 0;
    for (const auto& entry : log->all())
        bigLines += entry.message.find("big.json: it is larger") != std::string::npos;
    EXPECT_EQ(bigLines, 2u);
    UnifiedLog::setShared(nullptr);
}

TEST(AddonManifests, TheShippedManifestsDecode) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(testkit::sourceFolder() / "resources" / "addons")) {
        std::ifstream file(entry.path());
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(KGAddonManifest::decode(text)) << entry.path();
        ++count;
    }
    EXPECT_EQ(count, 3);
}

TEST(AddonManifests, TheBuildsOwnManifestsAreFoundBesideItsPrograms) {
    const fs::path exe = QCoreApplication::applicationDirPath().toStdString();
    const auto folder = KGAddonStore::installedAddonsFolder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, exe.parent_path() / "share" / "lumivane" / "addons");
    for (const auto& entry : fs::directory_iterator(testkit::sourceFolder() / "resources" / "addons"))
        EXPECT_TRUE(fs::exists(*folder / entry.path().filename())) << entry.path().filename();
}
