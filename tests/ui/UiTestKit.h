#pragma once
#include "model/QELSenderModel.h"
#include "testing/GuiTestKit.h"
#include "ui/main/QELMainContext.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

namespace lumivane::testkit {

// The child of `root` named `name` that shows under it, or null: a page keeps the rows it does
// not show, hidden.
template <class T = QWidget> T* shownChild(QWidget& root, const QString& name) {
    for (T* child : root.findChildren<T*>(name))
        if (child->isVisibleTo(&root)) return child;
    return nullptr;
}

// Labels whose text does not fit (a one-line label narrower than its text, a wrapping label
// lower than the height its text needs); empty when everything fits.
QStringList cutTexts(QWidget& root);
// Wrapping labels given more than a line beyond the height their text needs (an empty line under
// the text), each with its height and the height it needs; empty when none is.
QStringList roomyTexts(QWidget& root);
// An image with more than a blank background: over 500 sampled pixels differ from a corner's.
bool hasContent(const QImage& image);
// Turns the mouse wheel by `notches` (positive: away from the person) over the widget's middle;
// whether the widget took the event (an ignored one goes on to its parent).
bool turnWheel(QWidget& widget, int notches);

// Every press of the views, in order ("connect:Kitchen", "disconnect:true", "submitCode:123456").
struct PressLog {
    std::vector<std::string> calls;
    QELMainActions actions();
};

// The WCAG contrast ratio of two opaque colours (1 to 21).
double contrastRatio(const QColor& a, const QColor& b);

QELReceiver receiver(const std::string& name, const std::string& detail = {});

} // namespace lumivane::testkit
