#include "ui/kit/QELSwapContent.h"

#include <QLayout>
#include <QWidget>

namespace lumivane {

void swapContent(QWidget& host, QWidget*& content, QWidget* next) {
    if (content) {
        delete host.layout()->replaceWidget(content, next);
        content->hide();
        content->setParent(nullptr);
        content->deleteLater();
    } else {
        host.layout()->addWidget(next);
    }
    content = next;
    // A widget joining a shown parent would only show on the next pass of the event loop.
    next->show();
}

} // namespace lumivane
