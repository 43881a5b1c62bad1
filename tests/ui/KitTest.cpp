// The kit's promises: views name a colour role and never a colour of their own, what the roles
// paint follows the program turning light or dark, and a picker shows a long choice shortened.
#include "testing/BuildPaths.h"
#include "ui/kit/QELCard.h"
#include "ui/kit/QELLabels.h"
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELPicker.h"
#include "ui/kit/QELRows.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <filesystem>

using namespace lumivane;
using Role = QELPalette::Role;

namespace {

// Sets the program's look as QELAppearance does, and back to light when the case ends.
class Appearance {
public:
    explicit Appearance(bool dark) { set(dark); }
    ~Appearance() { set(false); }
    static void set(bool dark) {
        QELPalette::setDark(dark);
        QApplication::setPalette(QELPalette::palette(dark));
        QELPalette::repaintTexts();
    }
};

} // namespace

TEST(Kit, ViewsAskForColoursByRoleNotByValue) {
    // A colour written out (a hex value, numbers, an alpha of its own) belongs in the palette's table.
    const QRegularExpression written(R"(QColor\((0x|\d|")|setAlpha(F)?\(\s*[\d.]+f?\s*\)|"#[0-9a-fA-F]{6}")");
    const std::filesystem::path root = testkit::sourceFolder() / "src";
    int read = 0;
    for (const char* folder : {"ui", "console", "shell"})
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            const auto& path = entry.path();
            if (path.extension() != ".cpp" && path.extension() != ".h") continue;
            if (path.parent_path().filename() == "kit") continue; // the kit draws with the table
            QFile file(QString::fromStdString(path.string()));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path;
            ++read;
            int line = 0;
            while (!file.atEnd()) {
                ++line;
                const QString text = QString::fromUtf8(file.readLine());
                EXPECT_FALSE(written.match(text).hasMatch()) << path.lexically_relative(root).string() << ":"
                                                             << line << ": " << text.trimmed().toStdString();
            }
        }
    EXPECT_GT(read, 50) << "the sources were not found under " << root;
}

TEST(Kit, SecondaryTextIsTheTextColourQuietedInBothLooks) {
    for (bool dark : {false, true}) {
        const QColor text = QELPalette::palette(dark).color(QPalette::WindowText);
        const QColor secondary = QELPalette::color(Role::secondaryText, dark);
        EXPECT_EQ(secondary.rgb(), text.rgb()) << dark;
        EXPECT_GT(secondary.alphaF(), 0.5f) << dark;
        EXPECT_LT(secondary.alphaF(), 0.75f) << dark;
    }
}

TEST(Kit, ASectionCardAndItsTitleFollowTheProgramTurningDark) {
    QWidget window;
    window.resize(320, 120);
    auto* column = new QVBoxLayout(&window);
    auto* section = new QELSectionCard("section", &window);
    section->setTitle("Connection");
    column->addWidget(section);
    auto* title = section->findChild<QLabel*>("sectionTitle");
    ASSERT_NE(title, nullptr);
    const auto render = [&] {
        QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QApplication::palette().color(QPalette::Window));
        window.render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    };

    const QImage light = render();
    const QColor lightTitle = title->palette().color(QPalette::WindowText);
    EXPECT_EQ(lightTitle, QELPalette::color(Role::secondaryText, false));
    {
        Appearance dark(true);
        EXPECT_EQ(title->palette().color(QPalette::WindowText), QELPalette::color(Role::secondaryText, true));
        const QImage darkImage = render();
        // The card's middle shows the dark window through its faint fill: darker than in light.
        const QPoint middle = section->geometry().center() + QPoint(0, section->height() / 4);
        EXPECT_LT(qGray(darkImage.pixel(middle)), qGray(light.pixel(middle)));
    }
    EXPECT_EQ(title->palette().color(QPalette::WindowText), lightTitle);
}

// A choice too wide for the closed picker ends in "…" within the box; one that fits shows whole.
TEST(Kit, APickerShortensAChoiceTooWideForIt) {
    QELPicker picker;
    picker.addItem(QString::fromUtf8("thunderbolt0 · 169.254.100.200 · Thunderbolt Bridge"));
    picker.addItem("Thunderbolt Bridge");
    picker.setFixedWidth(220);
    picker.ensurePolished();
    const QString shown = picker.shownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(picker.currentText().startsWith(shown.chopped(1))) << shown.toStdString();
    EXPECT_LT(picker.fontMetrics().horizontalAdvance(shown), 220);
    picker.setCurrentIndex(1);
    EXPECT_EQ(picker.shownText(), "Thunderbolt Bridge");
    picker.setCurrentIndex(-1);
    picker.setPlaceholderText("Choose");
    EXPECT_EQ(picker.shownText(), "Choose");
}
