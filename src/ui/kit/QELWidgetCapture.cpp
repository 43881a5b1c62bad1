#include "ui/kit/QELWidgetCapture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTextDocument>

namespace lumivane::QELWidgetCapture {

namespace {

QString plain(QString text) {
    if (Qt::mightBeRichText(text)) {
        QTextDocument document;
        document.setHtml(text);
        text = document.toPlainText();
    }
    return text;
}

} // namespace

QImage render(QWidget& widget, qreal scale, QWidget::RenderFlags flags) {
    QImage image(widget.size() * scale, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return image;
    image.setDevicePixelRatio(scale);
    image.fill(widget.palette().color(QPalette::Window));
    widget.render(&image, {}, {}, flags);
    return image;
}

QString shownTitle(QString text) {
    return text.replace("&&", "\x01").remove('&').replace("\x01", "&");
}

QStringList visibleTexts(const QWidget& root) {
    QStringList out;
    if (auto* menu = qobject_cast<const QMenu*>(&root))
        for (QAction* action : menu->actions())
            if (action->isVisible() && !action->isSeparator() && !action->text().isEmpty())
                out << shownTitle(action->text());
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&root)) continue;
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty())
            out << (label->textFormat() == Qt::PlainText ? label->text() : plain(label->text()));
        else if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !button->text().isEmpty())
            out << shownTitle(button->text());
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            out << (edit->text().isEmpty() ? edit->placeholderText() : edit->text());
    }
    return out;
}

} // namespace lumivane::QELWidgetCapture
