#include "ConsoleTestKit.h"

#include <QDir>
#include <QLayout>
#include <QScrollArea>

namespace lumivane::testkit {

QImage renderConsole(QWidget& view, int width) {
    view.resize(width, 600);
    // Shown (offscreen), so every layout settles as it does in a window.
    view.show();
    turn();
    auto* scroll = view.findChild<QScrollArea*>("consoleScroll");
    QWidget* column = scroll ? scroll->widget() : nullptr;
    // Twice: blocks that rearrange themselves at a new width change the height once more.
    for (int pass = 0; column && pass < 2; ++pass) {
        column->layout()->activate();
        const int inner = scroll->viewport()->width();
        const int height =
            column->hasHeightForWidth() ? column->heightForWidth(inner) : column->sizeHint().height();
        view.resize(width, height + 2);
        turn();
    }
    if (QLayout* layout = view.layout()) layout->activate();
    QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(view.palette().color(QPalette::Window));
    view.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

void saveShot(const QImage& image, const QString& name) {
    ASSERT_FALSE(image.isNull());
    // Not one colour: something was drawn.
    const QRgb first = image.pixel(0, 0);
    bool drawn = false;
    for (int y = 0; y < image.height() && !drawn; y += 7)
        for (int x = 0; x < image.width() && !drawn; x += 7)
            drawn = image.pixel(x, y) != first;
    EXPECT_TRUE(drawn) << name.toStdString() << " is empty";
    const QString dir = QString(LUMIVANE_SHOTS_DIR) + "/console";
    QDir().mkpath(dir);
    ASSERT_TRUE(image.save(dir + "/" + name)) << name.toStdString();
}

} // namespace lumivane::testkit
