#include "ConsoleTestKit.h"

#include "ui/kit/QELWidgetCapture.h"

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
    return QELWidgetCapture::render(view, 2.0);
}

} // namespace lumivane::testkit
