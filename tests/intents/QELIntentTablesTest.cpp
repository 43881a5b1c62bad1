// The choices by case name and the desktop file's shortcut actions.
#include "intents/QELIntentChoices.h"
#include "intents/QELIntentTexts.h"
#include "model/QELStrings.h"
#include "model/QELTexts.h"
#include "testing/BuildPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace lumivane {
namespace {

using P = KGDisplayCapturePreset;

TEST(IntentChoices, CaseNamesMapOntoTheModel) {
    namespace C = QELIntentChoices;
    const std::pair<const char*, P> pictures[] = {
        {"fiveK60", P::native5k60Experimental}, {"fiveK48", P::native5k},
        {"fourPointFiveK60", P::native45k60},   {"fourK60", P::retina4k60},
        {"smooth4K60", P::crisp2160p60},        {"standard1440p", P::smooth1440p60},
    };
    ASSERT_EQ(C::pictures().size(), std::size(pictures));
    for (size_t i = 0; i < std::size(pictures); ++i) {
        EXPECT_EQ(C::pictures()[i].name, pictures[i].first);
        EXPECT_EQ(C::named(C::pictures(), pictures[i].first), pictures[i].second);
        // Picture titles are the menu's names.
        EXPECT_EQ(std::string(C::pictures()[i].title), QELStrings(false).pictureName(pictures[i].second));
    }
    EXPECT_EQ(C::named(C::pictures(), C::kDefaultPicture), P::crisp2160p60);
    EXPECT_EQ(C::named(C::sounds(), "onlyIMac"), QELSound::onlyIMac);
    EXPECT_EQ(C::named(C::sounds(), "onlyThisMac"), QELSound::onlyThisMac);
    EXPECT_EQ(C::named(C::displayModes(), "mirror"), QELDisplayMode::mirror);
    EXPECT_EQ(C::named(C::inputs(), "macControlsIMac"), QELInputRole::macControlsIMac);
    EXPECT_FALSE(C::named(C::inputs(), "MacControlsIMac"));
    EXPECT_EQ(C::names(C::displayModes()), "extended, mirror");
    // Every case has both titles; the keyboard-and-mouse ones are the menu's.
    for (const auto& c : C::inputs()) {
        EXPECT_EQ(std::string(c.title), QELStrings(false).inputRoleName(c.value));
        EXPECT_EQ(std::string(c.chineseTitle), QELStrings(true).inputRoleName(c.value));
    }
}

// The desktop file's groups as key → value, read as plain text (QSettings would mangle the
// bracketed locale keys).
std::map<std::string, std::map<std::string, std::string>> readDesktopFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::map<std::string, std::map<std::string, std::string>> groups;
    std::string line, group;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.front() == '[') {
            group = line.substr(1, line.size() - 2);
            continue;
        }
        const auto equals = line.find('=');
        if (equals != std::string::npos) groups[group][line.substr(0, equals)] = line.substr(equals + 1);
    }
    return groups;
}

TEST(DesktopFile, TheActionsCarryThePhrasesAndCallTheirIntent) {
    auto groups = readDesktopFile(testkit::sourceFolder() / "resources/desktop/lumivane-sender.desktop");
    ASSERT_TRUE(groups.count("Desktop Entry"));
    const auto& entry = groups["Desktop Entry"];
    EXPECT_EQ(entry.at("MimeType"), "x-scheme-handler/lumivane;");
    EXPECT_EQ(entry.at("Exec"), "lumivane-sender %u"); // the program, which takes URLs
    std::string actions;
    for (const auto& shortcut : QELIntentTexts::shortcuts()) {
        SCOPED_TRACE(std::string(shortcut.action));
        actions += std::string(shortcut.action) + ";";
        const auto& group = groups["Desktop Action " + std::string(shortcut.action)];
        EXPECT_EQ(group.at("Name"), shortcut.phrase);
        EXPECT_EQ(group.at("Name[zh_CN]"), shortcut.chinesePhrase);
        const std::string exec = group.at("Exec");
        EXPECT_EQ(
            exec.rfind("gdbus call --session --dest io.lumivane.Sender --object-path /io/lumivane/Sender "
                       "--method io.lumivane.Sender1." +
                           std::string(shortcut.method),
                       0),
            0u)
            << exec;
    }
    EXPECT_EQ(entry.at("Actions"), actions);
    // The picture action names its picture, the default one.
    EXPECT_NE(groups["Desktop Action smooth-4k60"].at("Exec").find(" smooth4K60"), std::string::npos);
}

TEST(IntentTexts, EveryIntentHasBothLanguages) {
    ASSERT_EQ(QELIntentTexts::intents().size(), 7u);
    for (const auto& intent : QELIntentTexts::intents()) {
        SCOPED_TRACE(std::string(intent.method));
        EXPECT_FALSE(intent.title.empty());
        EXPECT_FALSE(intent.chineseTitle.empty());
        EXPECT_EQ(intent.parameterTitle.empty(), intent.chineseParameterTitle.empty());
        // The summary has a place for the choice exactly when the intent takes one.
        for (const auto language : {KGDisplaySenderLanguage::english, KGDisplaySenderLanguage::chinese}) {
            const std::string summary = intent.summaryKey.empty()
                                            ? ""
                                            : QELTexts(language).utf8(intent.summaryKey, {{"value", "{}"}});
            EXPECT_EQ(summary.find("{}") == std::string::npos, intent.parameterTitle.empty());
        }
        EXPECT_EQ(intent.title.find("iMac"), std::string::npos);
    }
}

} // namespace
} // namespace lumivane
