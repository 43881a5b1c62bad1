// The main of the window tests: a QApplication on the offscreen platform with the Fusion style, the
// light palette, fixed fonts (DejaVu Sans, Noto Sans CJK SC) and the program's icon, so what is
// drawn does not depend on the machine's desktop. Fails at start when a font is missing.
#include "testing/TempHome.h"
#include "ui/kit/QELPalette.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QStyleFactory>
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (const char* family : {"DejaVu Sans", "Noto Sans CJK SC"})
        if (!QFontDatabase::families().contains(family)) {
            std::fprintf(stderr, "the font %s is missing\n", family);
            return 1;
        }
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    lumivane::QELPalette::setDark(false);
    QApplication::setPalette(lumivane::QELPalette::palette(false));
    QFont font("DejaVu Sans");
    font.setPixelSize(13);
    font.setFamilies({"DejaVu Sans", "Noto Sans CJK SC"});
    QApplication::setFont(font);
    QApplication::setWindowIcon(QIcon(LUMIVANE_ICON_SVG)); // as the program sets it
    lumivane::testkit::TempHome home;
    return RUN_ALL_TESTS();
}
