#pragma once
// What window tests share: a widget's picture and visible texts (the program's own helper, which
// the snapshot catalogue and the app's road use too) and where screenshots go.
#include <QImage>
#include <QString>
#include <QStringList>

class QWidget;

namespace lumivane::testkit {

// Lays the widget out at its own size hint and renders it into an image at `scale` pixels per
// point, without showing it.
QImage render(QWidget& widget, qreal scale = 1.0);
// The texts a person can see under `root` (QELWidgetCapture::visibleTexts).
QStringList visibleTexts(const QWidget& root);
// The folder screenshots go to: $LUMIVANE_SHOTS, else `fallback` (the build's shots folder);
// made when missing.
QString shotsFolder(const QString& fallback = {});
// Saves a screenshot as `name` (a PNG file name, possibly under a subfolder) in the shots folder;
// a test fails when the image is empty or one flat colour, or cannot be written.
void saveShot(const QImage& image, const QString& name);

} // namespace lumivane::testkit
