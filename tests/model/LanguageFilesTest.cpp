// The shipped language files against every layer's code: every key the code looks up has a
// non-empty text in all five languages, no file holds a key nobody looks up, and each translation
// has the same keys and fills the same placeholders as the English text. Some texts are names
// that stand as they are in every language: the picture titles and the transport names. The texts
// that send a person somewhere on this computer name only what its desktop has.
#include "model/QELDesktopWords.h"
#include "service/KGConfigurationDiagnostics.h"
#include "service/KGLocalLinkInterface.h"
#include "support/KGDisplayCapturePreset.h"
#include "support/KGDisplaySenderStatusState.h"
#include "support/KGStreamSettings.h"

#include "platform/AtomicFile.h"
#include "testing/BuildPaths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

using namespace lumivane;

namespace {
const std::filesystem::path kRoot = testkit::sourceFolder();
const char* const kCodes[] = {"it", "en", "de", "fr", "zh"};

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

// The first segments of the English keys ("sender", "main", "sheet", …): a quoted dotted name
// that starts with one of them is a key.
std::set<std::string> groups() {
    std::set<std::string> out;
    for (const auto& [key, text] : languageFile("en"))
        out.insert(key.substr(0, key.find('.')));
    return out;
}

struct UsedKeys {
    std::set<std::string> keys;     // looked up as they stand
    std::set<std::string> prefixes; // completed at run time ("sender.diagnostics." + an id)

    bool covers(const std::string& key) const {
        if (keys.contains(key)) return true;
        for (const auto& prefix : prefixes)
            if (key.starts_with(prefix)) return true;
        return false;
    }
};

// Quoted key literals of every source file under src/ (file names such as sender.log aside),
// quoted prefixes ending in a dot, and the keys the code builds from a prefix and a case.
UsedKeys keysUsedByTheCode() {
    UsedKeys used;
    const auto known = groups();
    const std::regex literal(R"re("([a-z][a-z0-9_]*(?:\.[a-z0-9_]+)*\.?)")re");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kRoot / "src")) {
        const auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".h") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        for (std::sregex_iterator it(source.begin(), source.end(), literal), end; it != end; ++it) {
            const std::string name = (*it)[1];
            const auto dot = name.find('.');
            if (dot == std::string::npos || !known.contains(name.substr(0, dot))) continue;
            if (name.ends_with(".log") || name.ends_with(".lock") || name.ends_with(".socket")) continue;
            (name.ends_with('.') ? used.prefixes : used.keys).insert(name);
        }
    }
    for (int c = 0; c < KGDisplaySenderStatusState::kCaseCount; ++c)
        used.keys.insert(statusKey(static_cast<KGDisplaySenderStatusState::Case>(c)));
    for (auto preference : allCases<KGDisplayCodecPreference>())
        used.keys.insert("sender.codec.hint." + std::string(rawValue(preference)));
    // Every row of the setup check, granted or not.
    for (const bool all : {false, true}) {
        KGConfigurationDiagnosticSnapshot snapshot;
        snapshot.requiresSenderInputMonitoring = snapshot.requiresSenderAccessibility = true;
        snapshot.requiresReceiverInputMonitoring = snapshot.requiresReceiverAccessibility = true;
        snapshot.hasScreenRecording = snapshot.senderInputMonitoringGranted = all;
        snapshot.senderAccessibilityGranted = all;
        snapshot.receiverInputMonitoringGranted = snapshot.receiverAccessibilityGranted = all;
        for (const auto& check : KGConfigurationDiagnostics::checks(snapshot)) {
            used.keys.insert(check.titleKey);
            used.keys.insert(check.detailKey);
        }
    }
    return used;
}

std::multiset<std::string> placeholders(const std::string& text) {
    std::multiset<std::string> names;
    const std::regex placeholder(R"(%\{([^}]*)\})");
    for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it)
        names.insert((*it)[1]);
    return names;
}
} // namespace

TEST(LanguageFiles, EveryKeyUsedInTheCodeHasATextInEveryLanguage) {
    const auto used = keysUsedByTheCode();
    // One key of each layer, so a scan that finds nothing cannot pass.
    for (const char* key : {"sender.status.connecting", "sender.diagnostics.receiver_accessibility",
                            "app.about", "phase.status.choose", "main.pairing.pair", "menu.quit",
                            "settings.window.tab.general", "console.card.transport", "sheet.header.done",
                            "statusitem.on", "intents.set_picture.title", "shell.title.console"})
        EXPECT_TRUE(used.keys.contains(key)) << key;
    for (const char* code : kCodes) {
        const auto table = languageFile(code);
        ASSERT_FALSE(table.empty()) << code << ".json does not parse as an object of strings";
        for (const auto& key : used.keys) {
            const auto found = table.find(key);
            ASSERT_NE(found, table.end()) << code << ".json lacks " << key;
        }
    }
}

TEST(LanguageFiles, NoFileHoldsAKeyNobodyLooksUp) {
    const auto used = keysUsedByTheCode();
    for (const auto& [key, text] : languageFile("en"))
        EXPECT_TRUE(used.covers(key)) << key << " is in the language files but no code looks it up";
}

TEST(LanguageFiles, TranslationsHaveTheSameKeysAndPlaceholdersAsEnglishAndNoEmptyText) {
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
            EXPECT_FALSE(text.empty()) << code << ".json: " << key;
            if (english.contains(key)) {
                EXPECT_EQ(placeholders(text), placeholders(english.at(key))) << code << " " << key;
            }
        }
    }
}

// On X11 with a tray, X11 without one, GNOME on X11, GNOME on Wayland and another Wayland desktop
// that shares its screen through the desktop portal: no text names macOS's settings, machine or
// keychain, GNOME's compositor gets no X tool, the menu named is the one on screen, and each text
// about this computer's screen, input and keys names what gives them there.
TEST(LanguageFiles, TextsThatSendAPersonSomewhereNameWhatThisDesktopHas) {
    namespace W = QELDesktopWords;
    using Kind = Permissions::Kind;
    const auto english = languageFile("en");
    const auto textOf = [&](const std::string& key) {
        const auto found = english.find(key);
        EXPECT_NE(found, english.end()) << key;
        return found == english.end() ? std::string() : found->second;
    };
    const struct {
        const char* name;
        QELDesktopPlaces places;
        std::vector<std::string> absent; // besides what no desktop here has
        const char* screen;              // what shows this computer's screen to the program
        const char* input;               // what does not take the program's input
        const char* inputGranted;        // what takes it
        const char* keys;                // where a person binds keys to the program's commands
    } desktops[] = {
        {"X11 with a tray",
         {false, false, true},
         {"≡"},
         "X display",
         "X server",
         "X server",
         "window manager"},
        {"X11 without a tray",
         {false, false, false},
         {"tray"},
         "X display",
         "X server",
         "X server",
         "window manager"},
        {"GNOME on X11",
         {false, true, true},
         {"≡", "window manager"},
         "X display",
         "X server",
         "X server",
         "Settings › Keyboard › Keyboard Shortcuts"},
        {"GNOME on Wayland",
         {true, true, false},
         {"xrandr", "X display", "X server", "XTEST", "tray", "window manager"},
         "GNOME’s screen cast",
         "GNOME’s remote desktop",
         "GNOME’s remote desktop",
         "Settings › Keyboard › Keyboard Shortcuts"},
        {"Wayland through the desktop portal",
         {false, false, false, true},
         {"xrandr", "X display", "X server", "XTEST", "tray"},
         "desktop portal",
         "This desktop",
         "XWayland",
         "window manager"},
    };
    for (const auto& d : desktops) {
        SCOPED_TRACE(d.name);
        const QELDesktopPlaces& p = d.places;
        const std::string menu = p.tray ? "tray menu" : "≡ menu";
        std::vector<std::string> keys = {
            W::thisComputerPermissionHint(p, Kind::accessibility),
            W::thisComputerPermissionHint(p, Kind::inputMonitoring),
            W::brightnessNeedsPermission(p),
            W::accessibilityHereBody(p),
            W::listenHereBody(p),
            W::checkSharingButton(p),
            "brightness.open_permissions",
            "brightness.why",
            "main.start.open_permissions",
            "sheet.warning.accessibility_here.action",
            "sheet.warning.listen_here.title",
            "sheet.warning.listen_here.action",
            "sender.diagnostics.accessibility_missing",
            "sender.diagnostics.input_monitoring_missing",
            "sender.diagnostics.screen_recording_missing",
            "sender.diagnostics.sender_accessibility",
            "sender.diagnostics.sender_input_monitoring",
            "sheet.input.gesture_help",
            "sender.diagnostics.screen_recording",
            "app.forget.failed",
            "phase.refused.sender_keychain",
            W::thisComputerPermissionMissing(p, Kind::inputMonitoring),
            W::shortcutsIntroNoSettings(p),
        };
        // The screen: the only-receiver row, the main window's page, the phase status, the setup
        // check's granted row and the session's status (chosen by the same desktop).
        KGConfigurationCheck screenGranted{"screen_recording", KGConfigurationCheckState::passed,
                                           "sender.diagnostics.screen_recording",
                                           "sender.diagnostics.granted"};
        const char* captureRefused = p.gnomeWayland ? "sender.error.screen_recording_permission.gnome_wayland"
                                     : p.portal     ? "sender.error.screen_recording_permission.portal"
                                                    : "sender.error.screen_recording_permission.x11";
        for (const std::string& screenKey :
             {std::string(W::screenRowDone(p)), std::string(W::screenRowToDo(p)),
              std::string(W::screenPermissionTitle(p)), std::string(W::screenPermissionBody(p)),
              std::string(W::screenPermissionStatus(p)), W::setupCheckDetail(p, screenGranted),
              std::string(captureRefused)}) {
            EXPECT_NE(textOf(screenKey).find(d.screen), std::string::npos) << screenKey;
            keys.push_back(screenKey);
        }
        const std::string missingInput = W::thisComputerPermissionMissing(p, Kind::accessibility);
        EXPECT_NE(textOf(missingInput).find(d.input), std::string::npos) << missingInput;
        keys.push_back(missingInput);
        // The setup check's rows of this computer's input, granted, say what gives it.
        for (const char* id : {"sender_accessibility", "sender_input_monitoring"}) {
            const std::string granted = W::setupCheckDetail(p, {id, KGConfigurationCheckState::passed,
                                                                "sender.diagnostics." + std::string(id),
                                                                "sender.diagnostics.granted"});
            if (std::string_view(id) == "sender_accessibility") {
                EXPECT_NE(textOf(granted).find(d.inputGranted), std::string::npos) << granted;
            }
            keys.push_back(granted);
        }
        EXPECT_NE(textOf(W::shortcutsIntroNoSettings(p)).find(d.keys), std::string::npos);
        if (p.gnome) {
            EXPECT_EQ(textOf(W::shortcutsIntroNoSettings(p)).find("window manager"), std::string::npos);
        }
        // This computer's pairing keys are files in a folder the text names.
        for (const char* key : {"app.forget.failed", "phase.refused.sender_keychain"})
            EXPECT_NE(textOf(key).find("%{folder}"), std::string::npos) << key;
        // Other rows of the setup check keep their own detail.
        KGConfigurationCheck screenMissing = screenGranted;
        screenMissing.state = KGConfigurationCheckState::attention;
        screenMissing.detailKey = "sender.diagnostics.screen_recording_missing";
        EXPECT_EQ(W::setupCheckDetail(p, screenMissing), screenMissing.detailKey);
        KGConfigurationCheck receiverGranted{"receiver_accessibility", KGConfigurationCheckState::passed,
                                             "sender.diagnostics.receiver_accessibility",
                                             "sender.diagnostics.granted"};
        EXPECT_EQ(W::setupCheckDetail(p, receiverGranted), "sender.diagnostics.granted");
        for (const std::string menuKey : {W::levelsHint(p, true), W::levelsHint(p, false), W::pictureHint(p),
                                          W::soundHint(p), W::captureFailedHint(p)}) {
            EXPECT_NE(textOf(menuKey).find(menu), std::string::npos) << menuKey;
            keys.push_back(menuKey);
        }
        for (auto page : {SettingsPage::displays, SettingsPage::privacy, SettingsPage::sharing,
                          SettingsPage::loginItems, SettingsPage::keyboardShortcuts})
            if (const auto help = W::settingsHelp(page, p))
                keys.insert(keys.end(), {help->title, help->body});
        // Open Shortcuts shows the Shortcuts window itself, whose opening says where keys are bound.
        EXPECT_FALSE(W::settingsHelp(SettingsPage::keyboardShortcuts, p).has_value());
        if (p.gnome) {
            EXPECT_NE(textOf(W::settingsHelp(SettingsPage::sharing, p)->body).find("Settings › Sharing"),
                      std::string::npos);
            EXPECT_NE(textOf(W::checkSharingButton(p)).find("Settings › Sharing"), std::string::npos);
        }
        if (p.gnomeWayland) {
            EXPECT_NE(textOf(W::settingsHelp(SettingsPage::displays, p)->body).find("Settings › Displays"),
                      std::string::npos);
        }
        // The other system's privacy settings by their names too.
        std::vector<std::string> absent = {"System Settings",  "Privacy & Security", "This Mac",
                                           "this Mac",         "Accessibility",      "Input Monitoring",
                                           "input monitoring", "Screen Recording",   "Screen recording",
                                           "screen recording", "keychain",           "Granted"};
        absent.insert(absent.end(), d.absent.begin(), d.absent.end());
        for (const auto& key : keys)
            for (const auto& word : absent)
                EXPECT_EQ(textOf(key).find(word), std::string::npos) << key << " names " << word;
    }
}

// The picture titles name a picture in English, or in Chinese for chinese, whatever the language;
// the transport names are given language by language and are not translations of one another.
TEST(LanguageFiles, NamesThatAreNotTranslated) {
    using L = KGDisplaySenderLanguage;
    using P = KGDisplayCapturePreset;
    const L languages[] = {L::italian, L::english, L::german, L::french, L::chinese};
    struct Title {
        P preset;
        const char* english; // Italian, German and French too
        const char* chinese;
    };
    const Title titles[] = {
        {P::standard1080p, "1920 × 1080 @ 30", "1920 × 1080 @ 30"},
        {P::smooth1080p60, "1920 × 1080 @ 60", "1920 × 1080 @ 60"},
        {P::standard1440p, "1440p · 30 Hz (2560 × 1440 @ 30)", "1440p · 30 Hz（2560 × 1440 @ 30）"},
        {P::smooth1440p60, "Standard · 1440p (2560 × 1440 @ 60)", "标准 · 1440p（2560 × 1440 @ 60）"},
        {P::smooth1800p60, "3200 × 1800 @ 60", "3200 × 1800 @ 60"},
        {P::crisp2160p60, "Smooth · 4K 60 (3840 × 2160 @ 60)", "流畅 · 4K 60（3840 × 2160 @ 60）"},
        {P::retina4k60, "4K · 60 Hz (4096 × 2304 @ 60)", "4K · 60 Hz（4096 × 2304 @ 60）"},
        {P::native45k60, "4.5K · 60 Hz (4480 × 2520 @ 60)", "4.5K · 60 Hz（4480 × 2520 @ 60）"},
        {P::native5k, "5K · 48 Hz (5120 × 2880 @ 48)", "5K · 48 Hz（5120 × 2880 @ 48）"},
        {P::native5k60Experimental, "5K · 60 Hz (5120 × 2880 @ 60)", "5K · 60 Hz（5120 × 2880 @ 60）"},
    };
    struct Transport {
        L language;
        const char* thunderboltBridge;
        const char* networkLink;
    };
    const Transport transports[] = {
        {L::italian, "Thunderbolt Bridge", "Network Link (sperimentale)"},
        {L::english, "Thunderbolt cable", "Network (experimental)"},
        {L::german, "Thunderbolt Bridge", "Network Link (experimentell)"},
        {L::french, "Thunderbolt Bridge", "Network Link (expérimental)"},
        {L::chinese, "雷雳线", "网络（实验性）"},
    };
    for (const L language : languages) {
        SCOPED_TRACE(rawValue(language));
        for (const Title& t : titles)
            EXPECT_EQ(detailedTitle(t.preset, language), language == L::chinese ? t.chinese : t.english);
    }
    for (const Transport& t : transports) {
        SCOPED_TRACE(rawValue(t.language));
        EXPECT_EQ(title(KGTransportKind::thunderboltBridge, t.language), t.thunderboltBridge);
        EXPECT_EQ(title(KGTransportKind::networkLink, t.language), t.networkLink);
    }
}
