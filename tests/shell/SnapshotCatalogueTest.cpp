// The snapshot catalogue: its screens and their still states, the files a run writes, the folder
// it makes, a file in its way, and what the drawn views say in both languages.
#include "../ui/UiTestKit.h"
#include "platform/Paths.h"
#include "shell/QELSnapshot.h"
#include "shell/QELSnapshotCatalogue.h"

#include <QImageReader>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>

namespace lumivane {
namespace {

namespace C = QELSnapshotCatalogue;
using Group = C::Group;

const C::Screen& screen(const std::vector<C::Screen>& all, const std::string& key) {
    for (const C::Screen& s : all)
        if (s.key == key) return s;
    throw std::runtime_error("no screen " + key);
}

std::filesystem::path freshFolder(const std::string& name) {
    const auto folder = std::filesystem::path(std::getenv("HOME")) / name;
    std::filesystem::remove_all(folder);
    return folder;
}

TEST(SnapshotCatalogueTest, ScreensComeInGroupOrderWithUniqueKeysAndFileNames) {
    const auto all = C::screens();
    ASSERT_EQ(all.size(), 50u);
    std::map<Group, int> counts;
    Group previous = Group::main;
    for (const C::Screen& s : all) {
        ++counts[s.group];
        EXPECT_GE(s.group, previous) << s.key;
        previous = s.group;
    }
    EXPECT_EQ(counts, (std::map<Group, int>{{Group::main, 15},
                                            {Group::about, 1},
                                            {Group::pairing, 15},
                                            {Group::settings, 10},
                                            {Group::menu, 9}}));
    std::set<std::string> names;
    for (const bool zh : {false, true})
        for (const C::Screen& s : all)
            EXPECT_TRUE(names.insert(C::fileName(zh, s.key)).second) << s.key;
    EXPECT_EQ(names.size(), 100u);
    EXPECT_EQ(C::fileName(false, "4-ready"), "en-4-ready.png");
    EXPECT_EQ(C::fileName(true, "m3-menu-ready"), "zh-m3-menu-ready.png");
    for (const char* key :
         {"3-choose", "4-ready", "6a-first-connection", "6b-connected", "7-interrupted-retrying",
          "8-interrupted", "8b-interrupted-cable", "8c-own-desktop", "8d-not-thunderbolt-cable",
          "p13-connected-unencrypted", "s1-general", "s5b-general-macbook-opened",
          "s3c-advanced-forget-failed", "m1-menu-connected", "m9-menu-own-desktop"})
        EXPECT_NO_THROW(screen(all, key)) << key;
}

TEST(SnapshotCatalogueTest, StillStatesFollowTheTable) {
    const auto all = C::screens();
    EXPECT_EQ(screen(all, "4-ready").preview.phase, QELPhase::ready(C::studio()));
    EXPECT_TRUE(screen(all, "6a-first-connection").preview.firstConnection);
    EXPECT_FALSE(screen(all, "6b-connected").preview.firstConnection);
    EXPECT_EQ(screen(all, "6b-connected").preview.displayReach, VirtualDisplayReach::pointerEnters);
    EXPECT_EQ(C::studio().panelWidth, 5120);
    EXPECT_FALSE(C::den().runsQEL);

    // Only the two new-code screens carry a note, each its own.
    for (const C::Screen& s : all) {
        if (s.group != Group::pairing) continue;
        if (s.key == "p04b-new-code-after-wrong" || s.key == "p05b-new-code-after-expiry") {
            EXPECT_EQ(s.preview.codeNote,
                      s.key.starts_with("p04b") ? QELCodeNote::wrong : QELCodeNote::expired);
            EXPECT_EQ(s.preview.phase,
                      QELPhase::security(C::studio(), QELSecurityState::needsCode(59, false)));
        } else {
            EXPECT_EQ(s.preview.codeNote, std::nullopt) << s.key;
        }
    }
    EXPECT_EQ(screen(all, "p13-connected-unencrypted").preview.security, QELSecurityState::unencrypted());

    const auto& paired = screen(all, "s3b-advanced-paired").preview.paired;
    ASSERT_EQ(paired.size(), 2u);
    EXPECT_EQ(paired[0].id, "a1");
    EXPECT_EQ(std::chrono::system_clock::to_time_t(paired[0].pairedAt), 1792368000);
    EXPECT_EQ(paired[0].pairedAt - paired[1].pairedAt, std::chrono::hours(72));
    const auto& failed = screen(all, "s3c-advanced-forget-failed").preview;
    EXPECT_EQ(failed.paired, std::vector<QELPairedReceiver>{C::pairedA1()});
    EXPECT_EQ(failed.forgetFailure, "Studio");
    EXPECT_TRUE(screen(all, "s5b-general-macbook-opened").onlyIMacOpen);
    const auto& onlyIMac = screen(all, "s4-general-only-imac").preview;
    EXPECT_EQ(onlyIMac.sharingState, (QELSharingState{false, std::nullopt}));
    EXPECT_FALSE(onlyIMac.builtInScreen);
    EXPECT_EQ(onlyIMac.inputRole, QELInputRole::iMacControlsMac);
    EXPECT_EQ(screen(all, "s1-general").preview.sharingState, (QELSharingState{true, true}));
    EXPECT_TRUE(screen(all, "m1-menu-connected").submenus);
    EXPECT_FALSE(screen(all, "m3-menu-ready").submenus);
}

// The texts a person sees on a screen in one language.
QStringList textsOf(const std::string& key, bool zh) {
    C::Drawing drawing = C::draw(screen(C::screens(), key), zh);
    if (!drawing.view) return {};
    QELSnapshot::layOut(*drawing.view);
    return testkit::visibleTexts(*drawing.view);
}

TEST(SnapshotCatalogueTest, DrawnScreensSayTheirKeyTextsInEachLanguage) {
    struct Case {
        const char* key;
        bool zh;
        QStringList texts;
    };
    const std::vector<Case> cases = {
        {"4-ready", false, {"Studio", "Use as Display"}},
        {"4-ready", true, {"Studio", "用作显示器"}},
        {"3-choose", false, {"Studio", "Office"}},
        {"p04b-new-code-after-wrong", false, {"That code didn’t match"}},
        {"p13-connected-unencrypted", true, {"Den"}},
        {"s1-general", false, {"General", "Language", "Open at login"}},
        {"s1-general", true, {"通用", "登录时打开"}},
        {"s3b-advanced-paired",
         false,
         {"Advanced", "Studio", "Office", "Paired 19 Oct 2026", "Paired 16 Oct 2026"}},
        {"s3c-advanced-forget-failed", true, {"高级", "Studio"}},
        {"m1-menu-connected",
         false,
         {"Studio is a display", "Disconnect", "Extend Display", "Only on the receiver"}},
        {"m3-menu-ready", true, {"把 Studio 用作显示器"}},
        {"6c-connected-windows-only", false, {"Studio is a display", "The pointer can't enter"}},
        {"6c-connected-windows-only", true, {"指针进不了接收端的显示器"}},
        {"6d-connected-separate-desktop", false, {"The receiver shows a separate desktop"}},
        {"6d-connected-separate-desktop", true, {"接收端显示的是一个单独的桌面"}},
        {"9-about", true, {"Lumivane"}},
    };
    for (const Case& c : cases) {
        const QStringList texts = textsOf(c.key, c.zh);
        for (const QString& text : c.texts)
            EXPECT_TRUE(texts.join("\n").contains(text))
                << c.key << (c.zh ? " zh: " : " en: ") << text.toStdString() << " in\n"
                << texts.join(" | ").toStdString();
    }
}

TEST(SnapshotCatalogueTest, EveryDrawnScreenFitsItsTextsAndNamesNoMac) {
    for (const bool zh : {false, true})
        for (const C::Screen& s : C::screens()) {
            C::Drawing drawing = C::draw(s, zh);
            if (!drawing.view) continue;
            QELSnapshot::layOut(*drawing.view);
            EXPECT_EQ(testkit::cutTexts(*drawing.view), QStringList()) << C::fileName(zh, s.key);
            // The searching hint names the receiver's model years, which is about its hardware.
            static const QRegularExpression hardware("2015 (款 )?iMac");
            static const QRegularExpression mac("\\b(i?Mac)\\b");
            for (QString text : testkit::visibleTexts(*drawing.view))
                EXPECT_FALSE(text.remove(hardware).contains(mac))
                    << C::fileName(zh, s.key) << ": " << text.toStdString();
        }
}

// Wrapped texts take the height they need, no empty line under them and none cut off, in both
// languages and both looks.
TEST(SnapshotCatalogueTest, WrappedTextsTakeTheHeightTheyNeed) {
    for (const char* look : {"light", "dark"}) {
        qputenv("QEL_SNAPSHOT_APPEARANCE", look);
        for (const bool zh : {false, true})
            for (const C::Screen& s : C::screens()) {
                C::Drawing drawing = C::draw(s, zh);
                if (!drawing.view) continue;
                QELSnapshot::layOut(*drawing.view);
                const std::string name = std::string(look) + " " + C::fileName(zh, s.key);
                const QStringList roomy = testkit::roomyTexts(*drawing.view);
                EXPECT_TRUE(roomy.isEmpty()) << name << ": " << roomy.join(" | ").toStdString();
                const QStringList cut = testkit::cutTexts(*drawing.view);
                EXPECT_TRUE(cut.isEmpty()) << name << " cuts: " << cut.join(" | ").toStdString();
                // A pane scrolls only when its column is taller than the pane.
                for (QScrollArea* area : drawing.view->findChildren<QScrollArea*>()) {
                    QWidget* column = area->widget();
                    if (!column || !column->hasHeightForWidth()) continue;
                    const bool fits =
                        column->heightForWidth(area->viewport()->width()) <= area->viewport()->height();
                    EXPECT_FALSE(fits && area->verticalScrollBar()->isVisible())
                        << name << ": a needless scroll bar";
                }
            }
    }
    qunsetenv("QEL_SNAPSHOT_APPEARANCE");
}

TEST(SnapshotCatalogueTest, AMenuScreenShowsItsSubmenusToTheRightOnlyWhenAsked) {
    auto panels = [](const char* key) {
        C::Drawing drawing = C::draw(screen(C::screens(), key), false);
        std::vector<QStringList> texts;
        for (QWidget* panel : drawing.view->findChildren<QWidget*>("menuPanel", Qt::FindDirectChildrenOnly)) {
            texts.push_back(testkit::visibleTexts(*panel));
            EXPECT_EQ(panel->y(), 16);
        }
        return texts;
    };
    EXPECT_EQ(panels("m3-menu-ready").size(), 1u);
    const auto connected = panels("m1-menu-connected");
    ASSERT_EQ(connected.size(), 3u);
    EXPECT_TRUE(connected[0].contains("Picture"));
    EXPECT_TRUE(connected[1].contains("Extend Display")); // Picture's, then Sound's
    EXPECT_TRUE(connected[2].contains("Only on the receiver"));
}

bool isPngOfSize(const std::filesystem::path& file, QSize size) {
    QImageReader reader(QString::fromStdString(file.string()));
    return reader.format() == "png" && reader.size() == size;
}

TEST(SnapshotCatalogueTest, ARunMakesItsFolderAndWritesEveryScreenInBothLanguages) {
    const auto folder = freshFolder("shots") / "nested" / "deeper";
    std::filesystem::create_directories(folder.parent_path());
    std::ofstream(folder.parent_path() / "keep.txt") << "mine";

    const C::Outcome outcome = C::render(folder);
    EXPECT_EQ(outcome.problems, std::vector<std::string>());
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    std::set<std::string> expected;
    for (const bool zh : {false, true})
        for (const C::Screen& s : C::screens())
            if (C::draw(s, zh).view) expected.insert(C::fileName(zh, s.key));
    EXPECT_EQ(names, expected);
    EXPECT_EQ(outcome.written.front().filename(), "en-1-permission.png"); // English first
    EXPECT_EQ(outcome.written.back().filename().string().substr(0, 3), "zh-");
    EXPECT_TRUE(std::filesystem::exists(folder.parent_path() / "keep.txt"));

    // Each the size its view gives.
    for (const char* key : {"4-ready", "9-about"}) {
        C::Drawing drawing = C::draw(screen(C::screens(), key), true);
        const QImage image = QELSnapshot::windowImage(*drawing.view, drawing.windowTitle);
        EXPECT_TRUE(isPngOfSize(folder / C::fileName(true, key), image.size())) << key;
    }
    // Nothing went into the person's settings.
    EXPECT_FALSE(std::filesystem::exists(paths::configDir()));

    // A second run replaces its own files.
    std::ofstream(folder / "en-4-ready.png") << "stale";
    EXPECT_EQ(C::render(folder).problems, std::vector<std::string>());
    EXPECT_TRUE(
        isPngOfSize(folder / "en-4-ready.png",
                    QImageReader(QString::fromStdString((folder / "zh-4-ready.png").string())).size()));
}

TEST(SnapshotCatalogueTest, AFileInTheWayEndsTheRunWithALineNamingIt) {
    const auto home = freshFolder("blocked");
    std::filesystem::create_directories(home);
    const auto file = home / "shots";
    std::ofstream(file) << "not a folder";
    for (const auto& folder : {file, file / "below"}) {
        const C::Outcome outcome = C::render(folder);
        ASSERT_EQ(outcome.problems.size(), 1u);
        EXPECT_NE(outcome.problems[0].find(folder.string()), std::string::npos) << outcome.problems[0];
        EXPECT_TRUE(outcome.written.empty());
        EXPECT_EQ(C::run(folder), 1);
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

} // namespace
} // namespace lumivane
