// The main of the brightness HUD tests: a QApplication on the offscreen platform with the Fusion style
// and fixed fonts (DejaVu Sans, Noto Sans CJK SC for Chinese), so that what is drawn does not
// depend on the machine's desktop.
#include "testing/PrivateNetwork.h"
#include "testing/TempHome.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStyle>
#include <QStyleFactory>
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    lumivane::testkit::enterPrivateNetworkNamespace(); // before any thread exists
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (const char* family : {"DejaVu Sans", "Noto Sans CJK SC"})
        if (!QFontDatabase::families().contains(family)) {
            std::fprintf(stderr, "the font %s is missing\n", family);
            return 1;
        }
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setPalette(QApplication::style()->standardPalette());
    QFont font("DejaVu Sans", 10);
    font.setFamilies({"DejaVu Sans", "Noto Sans CJK SC"});
    QApplication::setFont(font);
    lumivane::testkit::TempHome home;
    return RUN_ALL_TESTS();
}
