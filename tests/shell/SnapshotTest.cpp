// The snapshot machinery: the appearance and scale it is asked for, window and view images, menu
// panels drawn from real menus, the sheet and the settings frame.
#include "shell/QELSnapshot.h"
#include "shell/QELSnapshotMenus.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QWidgetAction>
#include <gtest/gtest.h>

#include <memory>

namespace lumivane {
namespace {

namespace M = QELSnapshotMenus;

// The snapshot option prepares the application its own way (its style and fonts) before it draws.
class PreparedAsSnapshots : public ::testing::Environment {
public:
    void SetUp() override { QELSnapshot::prepareApplication(); }
};
[[maybe_unused]] ::testing::Environment* const prepared =
    ::testing::AddGlobalTestEnvironment(new PreparedAsSnapshots);

// Sets an environment variable for one scope (unset when `value` is null).
struct Environment {
    const char* name;
    explicit Environment(const char* name, const char* value) : name(name) {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~Environment() { qunsetenv(name); }
};

TEST(SnapshotTest, AppearanceIsLightOrDarkOnlyForTheExactWords) {
    using A = QELSnapshot::Appearance;
    const std::vector<std::pair<const char*, A>> cases = {
        {nullptr, A::system}, {"light", A::light}, {"dark", A::dark},    {"Dark", A::system},
        {"DARK", A::system},  {"", A::system},     {"dark ", A::system},
    };
    for (const auto& [value, expected] : cases) {
        Environment set("QEL_SNAPSHOT_APPEARANCE", value);
        EXPECT_EQ(QELSnapshot::appearance(), expected) << (value ? value : "(unset)");
    }
    {
        Environment set("QEL_SNAPSHOT_APPEARANCE", "dark");
        QELSnapshot::applyAppearance();
        EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 128);
    }
    Environment set("QEL_SNAPSHOT_APPEARANCE", "light");
    QELSnapshot::applyAppearance();
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 128);
}

TEST(SnapshotTest, ScaleIsANumberAboveZeroElseTheScreens) {
    const std::vector<std::pair<const char*, std::optional<double>>> cases = {
        {nullptr, std::nullopt},
        {"2", 2.0},
        {"1.5", 1.5},
        {"0", std::nullopt},
        {"-1", std::nullopt},
        {"abc", std::nullopt},
        {"2x", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"", std::nullopt},
        {"0.25", 0.25},
    };
    for (const auto& [value, expected] : cases) {
        Environment set("QEL_SNAPSHOT_SCALE", value);
        EXPECT_EQ(QELSnapshot::requestedScale(), expected) << (value ? value : "(unset)");
        EXPECT_EQ(QELSnapshot::scale(), expected.value_or(1.0)) << (value ? value : "(unset)");
    }
}

TEST(SnapshotTest, PixelSizesRoundHalfAwayFromZeroAndFallBackToScaleOneWhenHuge) {
    struct Case {
        QSize points;
        double scale;
        QSize pixels;
    };
    const std::vector<Case> cases = {
        {{101, 10}, 1.5, {152, 15}},    {{440, 300}, 2, {880, 600}},   {{3, 3}, 0.5, {2, 2}},
        {{8192, 100}, 2, {16384, 200}}, {{8193, 100}, 2, {8193, 100}}, {{100, 100}, 1e300, {100, 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QELSnapshot::pixelSize(c.points, c.scale), c.pixels)
            << c.points.width() << " × " << c.scale;
}

std::unique_ptr<QWidget> fixedView(int width, int height) {
    auto view = std::make_unique<QLabel>("Hello");
    view->setFixedSize(width, height);
    return view;
}

TEST(SnapshotTest, ImagesAreDrawnAtTheScaleAndAWindowAddsItsTitleBar) {
    Environment set("QEL_SNAPSHOT_SCALE", "1.5");
    auto view = fixedView(101, 60);
    const QImage alone = QELSnapshot::viewImage(*view);
    EXPECT_EQ(alone.size(), QSize(152, 90));
    const QImage framed = QELSnapshot::windowImage(*view, "Lumivane");
    EXPECT_EQ(framed.size(), QSize(152, std::lround((60 + QELSnapshot::kTitleBarHeight) * 1.5)));
    // The bar is not the content's background.
    EXPECT_NE(framed.pixelColor(2, 2), framed.pixelColor(2, framed.height() - 2));
}

TEST(SnapshotTest, WritingReplacesAFileAndFailsWithoutItsFolder) {
    const auto folder = std::filesystem::temp_directory_path() / "snapshot-write";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto view = fixedView(20, 10);
    const QImage image = QELSnapshot::viewImage(*view);
    const auto file = folder / "a.png";
    std::filesystem::create_directories(folder);
    {
        std::FILE* old = std::fopen(file.c_str(), "w");
        std::fputs("old", old);
        std::fclose(old);
    }
    EXPECT_TRUE(QELSnapshot::writePng(image, file));
    EXPECT_EQ(QImage(QString::fromStdString(file.string())).size(), QSize(20, 10));
    EXPECT_FALSE(QELSnapshot::writePng(image, folder / "missing" / "b.png"));
    EXPECT_FALSE(QELSnapshot::writePng(QImage(), folder / "c.png"));
    std::filesystem::remove_all(folder);
}

// The labels of a panel by their text.
QLabel* labelOf(QWidget& panel, const QString& text) {
    for (QLabel* label : panel.findChildren<QLabel*>())
        if (label->text() == text) return label;
    return nullptr;
}

QIcon squareIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::black);
    return QIcon(pixmap);
}

TEST(SnapshotTest, APanelHasARowPerItemAndTheEmptyMenuIsTenHigh) {
    QMenu empty;
    std::unique_ptr<QWidget> panel(M::menuPanel(empty));
    EXPECT_EQ(panel->size(), QSize(310, 10));

    QMenu menu;
    menu.addAction("Open Lumivane…");
    menu.addSeparator();
    panel.reset(M::menuPanel(menu));
    EXPECT_EQ(panel->size(), QSize(310, 5 + 22 + 11 + 5));

    // Hidden items are drawn too: the drawing shows every item the menu holds.
    menu.addAction("Hidden")->setVisible(false);
    panel.reset(M::menuPanel(menu));
    EXPECT_EQ(panel->height(), 5 + 22 + 11 + 22 + 5);
    ASSERT_NE(labelOf(*panel, "Hidden"), nullptr);
}

TEST(SnapshotTest, ARowPlacesItsCheckImageTitleAndRightMark) {
    QMenu menu;
    QAction* on = menu.addAction(squareIcon(), "Mirror && Extend");
    on->setCheckable(true);
    on->setChecked(true);
    QAction* plain = menu.addAction("Settings…");
    plain->setShortcut(QKeySequence("Ctrl+,"));
    QMenu sub("Picture");
    QAction* both = menu.addMenu(&sub);
    both->setShortcut(QKeySequence("Ctrl+P"));
    QAction* off = menu.addAction("Off");
    off->setCheckable(true);
    std::unique_ptr<QWidget> panel(M::menuPanel(menu));

    // Only the checked item has a mark.
    std::vector<QLabel*> checks;
    for (QLabel* label : panel->findChildren<QLabel*>())
        if (label->text() == "✓") checks.push_back(label);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0]->x(), 10);
    EXPECT_EQ(checks[0]->y(), 5 + (22 - checks[0]->height()) / 2);
    int images = 0;
    for (QLabel* label : panel->findChildren<QLabel*>())
        if (!label->pixmap().isNull()) {
            ++images;
            EXPECT_EQ(label->geometry(), QRect(24, 5 + 4, 14, 14));
        }
    EXPECT_EQ(images, 1);

    QLabel* title = labelOf(*panel, "Mirror & Extend");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->x(), 44);
    EXPECT_EQ(title->y(), 5 + (22 - title->height()) / 2);
    ASSERT_NE(labelOf(*panel, "Settings…"), nullptr);
    EXPECT_EQ(labelOf(*panel, "Settings…")->x(), 24);

    QLabel* key = labelOf(*panel, QKeySequence("Ctrl+,").toString(QKeySequence::NativeText));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->geometry().right() + 1, 298);
    QLabel* arrow = labelOf(*panel, "›");
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->geometry().right() + 1, 298);
    // A submenu's item shows only its arrow, never its shortcut.
    EXPECT_EQ(labelOf(*panel, QKeySequence("Ctrl+P").toString(QKeySequence::NativeText)), nullptr);
}

TEST(SnapshotTest, ADisabledItemIsDrawnInTheDisabledColourImageIncluded) {
    QMenu menu;
    menu.addAction(squareIcon(), "Live")->setEnabled(true);
    menu.addAction(squareIcon(), "Dim")->setEnabled(false);
    std::unique_ptr<QWidget> panel(M::menuPanel(menu));
    const QColor enabled = QApplication::palette().color(QPalette::Active, QPalette::WindowText);
    const QColor disabled = QApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
    ASSERT_NE(enabled, disabled);
    EXPECT_EQ(labelOf(*panel, "Live")->palette().color(QPalette::WindowText), enabled);
    EXPECT_EQ(labelOf(*panel, "Dim")->palette().color(QPalette::WindowText), disabled);
    std::vector<QColor> tints;
    for (QLabel* label : panel->findChildren<QLabel*>())
        if (!label->pixmap().isNull()) tints.push_back(label->pixmap().toImage().pixelColor(7, 7));
    ASSERT_EQ(tints.size(), 2u);
    EXPECT_EQ(tints[0].rgb(), enabled.rgb());
    EXPECT_EQ(tints[1].rgb(), disabled.rgb());
}

// A menu holding one item view of the given height: a panel 10 higher.
std::unique_ptr<QMenu> menuWithView(int height) {
    auto menu = std::make_unique<QMenu>();
    auto* action = new QWidgetAction(menu.get());
    auto* row = new QLabel("slider");
    row->setFixedSize(300, height);
    action->setDefaultWidget(row);
    menu->addAction(action);
    return menu;
}

TEST(SnapshotTest, AnItemViewMovesIntoThePanelAtItsOwnSize) {
    auto menu = menuWithView(28);
    menu->addAction("After");
    std::unique_ptr<QWidget> panel(M::menuPanel(*menu));
    EXPECT_EQ(panel->height(), 5 + 28 + 22 + 5);
    QLabel* row = labelOf(*panel, "slider");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->parentWidget()->parentWidget(), panel.get());
    EXPECT_EQ(row->parentWidget()->geometry(), QRect(5, 5, 300, 28));
    EXPECT_TRUE(row->isVisibleTo(panel.get()));
    EXPECT_GT(labelOf(*panel, "After")->y(), 5 + 28);
}

TEST(SnapshotTest, ASheetLaysPanelsSideBySideWithMarginsAndGaps) {
    std::unique_ptr<QWidget> none(M::menuSheet({}));
    EXPECT_EQ(none->size(), QSize(20, 32));

    auto tall = menuWithView(190);
    auto low = menuWithView(110);
    std::unique_ptr<QWidget> sheet(M::menuSheet({tall.get(), low.get()}));
    EXPECT_EQ(sheet->size(), QSize(664, 232));
    std::vector<QRect> panels;
    for (QWidget* child : sheet->findChildren<QWidget*>("menuPanel", Qt::FindDirectChildrenOnly))
        panels.push_back(child->geometry());
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_EQ(panels[0], QRect(16, 16, 310, 200));
    EXPECT_EQ(panels[1], QRect(338, 16, 310, 120));

    Environment scale("QEL_SNAPSHOT_SCALE", "2");
    EXPECT_EQ(QELSnapshot::viewImage(*sheet).size(), QSize(1328, 464));
}

TEST(SnapshotTest, TheSettingsFrameShowsTheTitleOverTheContent) {
    auto* content = new QLabel("Pane");
    content->setFixedSize(540, 200);
    std::unique_ptr<QWidget> frame(QELSnapshot::settingsFrame("通用", content));
    QELSnapshot::layOut(*frame);
    auto* title = frame->findChild<QLabel*>("paneTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "通用");
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(frame->width(), 540);
    EXPECT_GE(title->height(), 20 + title->fontMetrics().height());
    EXPECT_GT(content->y(), title->geometry().bottom());
    EXPECT_EQ(frame->height(), content->geometry().bottom() + 1);
}

} // namespace
} // namespace lumivane
