#include "ui/kit/QELAppIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace lumivane {

QIcon qelAppIcon() {
    // Drawn here rather than through the SVG icon plugin, which an installation may lack.
    QSvgRenderer renderer(QStringLiteral(":/lumivane/lumivane-sender.svg"));
    if (!renderer.isValid()) return {};
    QIcon icon;
    for (const int size : {16, 24, 32, 40, 48, 64, 80, 96, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace lumivane
