#include "testing/GuiTestKit.h"

#include "testing/BuildPaths.h"
#include "ui/kit/QELWidgetCapture.h"

#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace lumivane::testkit {

QImage render(QWidget& widget, qreal scale) {
    widget.ensurePolished();
    if (QLayout* layout = widget.layout()) layout->activate();
    widget.adjustSize();
    return QELWidgetCapture::render(widget, scale);
}

QStringList visibleTexts(const QWidget& root) {
    return QELWidgetCapture::visibleTexts(root);
}

QString shotsFolder(const QString& fallback) {
    QString dir = qEnvironmentVariable("LUMIVANE_SHOTS");
    if (dir.isEmpty())
        dir = fallback.isEmpty() ? QString::fromStdString((buildFolder() / "shots").string()) : fallback;
    QDir().mkpath(dir);
    return dir;
}

void saveShot(const QImage& image, const QString& name) {
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    // Not one colour: something was drawn.
    const QRgb first = image.pixel(0, 0);
    bool drawn = false;
    for (int y = 0; y < image.height() && !drawn; y += 7)
        for (int x = 0; x < image.width() && !drawn; x += 7)
            drawn = image.pixel(x, y) != first;
    EXPECT_TRUE(drawn) << name.toStdString() << " is empty";
    const QString file = shotsFolder() + "/" + name;
    QDir().mkpath(QFileInfo(file).path());
    ASSERT_TRUE(image.save(file)) << file.toStdString();
}

} // namespace lumivane::testkit
