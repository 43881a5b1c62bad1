#include "shell/road/QELControlPositions.h"

#include "platform/AtomicFile.h"
#include "ui/kit/QELWidgetCapture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTextDocument>
#include <QWindow>

#include <sstream>

namespace lumivane {

namespace {

QString plain(const QString& text, bool rich) {
    QString out = text;
    if (rich) {
        QTextDocument document;
        document.setHtml(text);
        out = document.toPlainText();
    }
    return out.simplified();
}

// A menu title without its mnemonic marks ("&&" is a plain "&").
QString menuTitle(const QString& text) {
    return QELWidgetCapture::shownTitle(text).simplified();
}

void line(std::ostringstream& out, const QRect& area, const char* kind, const QString& text) {
    out << area.x() << ' ' << area.y() << ' ' << area.width() << ' ' << area.height() << ' ' << kind << ' '
        << text.toStdString() << '\n';
}

// A button's own title, else the name it gives assistive tools (a settings row's switch has no
// title of its own: the row's label names it).
QString buttonTitle(const QAbstractButton& button) {
    const QString own = menuTitle(button.text());
    return own.isEmpty() ? button.accessibleName().simplified() : own;
}

void addWidget(std::ostringstream& out, QWidget& widget) {
    const QRect area(widget.mapToGlobal(QPoint(0, 0)), widget.size());
    if (auto* check = qobject_cast<QCheckBox*>(&widget))
        line(out, area, "check", buttonTitle(*check));
    else if (auto* button = qobject_cast<QAbstractButton*>(&widget))
        line(out, area, "button", buttonTitle(*button));
    else if (auto* field = qobject_cast<QLineEdit*>(&widget))
        line(out, area, "field", field->text().isEmpty() ? field->placeholderText() : field->text());
    else if (auto* label = qobject_cast<QLabel*>(&widget)) {
        if (!label->text().isEmpty())
            line(out, area, "label",
                 plain(label->text(),
                       label->textFormat() != Qt::PlainText && Qt::mightBeRichText(label->text())));
    }
}

} // namespace

QELControlPositions::QELControlPositions(std::filesystem::path file) : file_(std::move(file)) {
    timer_.setInterval(kIntervalMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &QELControlPositions::write);
    timer_.start();
}

std::string QELControlPositions::current() {
    std::ostringstream out;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Shown is not yet on screen: a click before the server has mapped the window (or the tray
        // has embedded its icon) falls through to whatever lies below.
        if (!top->isVisible() || !top->windowHandle() || !top->windowHandle()->isExposed()) continue;
        if (auto* menu = qobject_cast<QMenu*>(top)) {
            for (QAction* action : menu->actions()) {
                if (action->isSeparator() || !action->isVisible()) continue;
                const QRect area = menu->actionGeometry(action).translated(menu->mapToGlobal(QPoint(0, 0)));
                line(out, area, "menu", menuTitle(action->text()));
            }
            continue;
        }
        line(out, top->frameGeometry(), "window", top->objectName());
        for (QWidget* child : top->findChildren<QWidget*>())
            if (child->isVisibleTo(top) && child->isEnabled()) addWidget(out, *child);
    }
    return out.str();
}

void QELControlPositions::write() {
    std::string now = current();
    if (now == written_) return;
    if (writeFileAtomically(file_, now, 0600)) written_ = std::move(now);
}

} // namespace lumivane
