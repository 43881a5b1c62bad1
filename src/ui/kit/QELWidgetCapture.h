#pragma once
#include <QImage>
#include <QStringList>
#include <QWidget>

namespace lumivane {

// What a widget shows, for pictures and the texts beside them: the snapshot catalogue, the app's
// road and the tests all take them from here. Nothing is put on screen. Main thread only.
namespace QELWidgetCapture {

// The widget at its current size into an image of `scale` pixels per point, over its window
// colour. The caller lays the widget out first (its size decides the image's).
QImage render(QWidget& widget, qreal scale, QWidget::RenderFlags flags = QWidget::DrawChildren);

// The texts a person can see under `root`, in the order of its widgets: labels (rich text as its
// plain text), buttons and check boxes (without mnemonic marks), line edits (their placeholder
// while empty) and, for a menu, its visible items. Empty labels and buttons are left out.
QStringList visibleTexts(const QWidget& root);

// A title as shown: "&&" is one "&", a lone "&" marks a mnemonic and is not shown.
QString shownTitle(QString text);

} // namespace QELWidgetCapture

} // namespace lumivane
