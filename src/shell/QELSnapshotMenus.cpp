#include "shell/QELSnapshotMenus.h"

#include "shell/QELSnapshot.h"
#include "ui/kit/QELPalette.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QWidgetAction>

namespace lumivane {

QELSnapshotPanel::QELSnapshotPanel(QWidget* parent) : QWidget(parent) {}

void QELSnapshotPanel::paintEvent(QPaintEvent*) {
    if (!fill) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(path, *fill);
    if (cornerRadius > 0) {
        painter.setPen(QPen(QELSnapshot::separatorColor(), 1));
        painter.drawPath(path);
    }
}

namespace QELSnapshotMenus {

namespace {

// A title as the menu shows it: "&&" is one "&", a lone "&" marks a mnemonic.
QString shownTitle(QString text) {
    return text.replace("&&", QChar(0x1)).remove('&').replace(QChar(0x1), "&");
}

QLabel* rowLabel(QWidget& panel, const QString& text, const QFont& font, const QColor& color) {
    auto* label = new QLabel(text, &panel);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->adjustSize();
    return label;
}

// Vertically centred in the row that starts at `top`.
void placeInRow(QLabel& label, int x, int top) {
    label.move(x, top + (kRowHeight - label.height()) / 2);
}

QPixmap tinted(const QIcon& icon, const QColor& color) {
    const qreal ratio = QELSnapshot::scale();
    QPixmap pixmap = icon.pixmap(QSize(kImageSize, kImageSize), ratio);
    if (pixmap.isNull()) return pixmap;
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    return pixmap;
}

// The size an item's own view is drawn at: its fixed size, else the size it asks for.
QSize viewSize(const QWidget& view) {
    if (view.minimumSize() == view.maximumSize()) return view.minimumSize();
    return view.sizeHint().expandedTo(view.minimumSize());
}

int drawItem(QELSnapshotPanel& panel, QAction& action, int top, const QFont& font) {
    if (action.isSeparator()) {
        auto* line = new QFrame(&panel);
        line->setGeometry(kCheckX, top + 5, kPanelWidth - 2 * kCheckX, 1);
        line->setAutoFillBackground(true);
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, QELSnapshot::separatorColor());
        line->setPalette(palette);
        return kSeparatorHeight;
    }
    if (auto* own = qobject_cast<QWidgetAction*>(&action); own && own->defaultWidget()) {
        QWidget* view = own->defaultWidget();
        const QSize size = viewSize(*view);
        auto* holder = new QELSnapshotPanel(&panel);
        holder->setGeometry(kEdge, top, size.width(), size.height());
        view->setParent(holder);
        view->setGeometry(0, 0, size.width(), size.height());
        view->show();
        return size.height();
    }

    const QPalette& colours = QApplication::palette();
    const QColor color = action.isEnabled() ? colours.color(QPalette::Active, QPalette::WindowText)
                                            : colours.color(QPalette::Disabled, QPalette::WindowText);
    if (action.isCheckable() && action.isChecked())
        placeInRow(*rowLabel(panel, "✓", font, color), kCheckX, top);
    const bool hasImage = !action.icon().isNull();
    if (hasImage) {
        auto* image = new QLabel(&panel);
        image->setGeometry(kImageX, top + (kRowHeight - kImageSize) / 2, kImageSize, kImageSize);
        image->setPixmap(tinted(action.icon(), color));
        image->setScaledContents(true);
    }
    placeInRow(*rowLabel(panel, shownTitle(action.text()), font, color),
               hasImage ? kTitleAfterImageX : kTitleX, top);

    QLabel* right = nullptr;
    if (action.menu())
        right = rowLabel(panel, "›", font, color);
    else if (!action.shortcut().isEmpty())
        right = rowLabel(panel, action.shortcut().toString(QKeySequence::NativeText), font,
                         action.isEnabled() ? QELPalette::color(QELPalette::Role::muted) : color);
    if (right) placeInRow(*right, kRightEdge - right->width(), top);
    return kRowHeight;
}

} // namespace

QELSnapshotPanel* menuPanel(QMenu& menu) {
    auto* panel = new QELSnapshotPanel;
    panel->setObjectName("menuPanel");
    panel->fill = QApplication::palette().color(QPalette::Window);
    panel->cornerRadius = 8;
    const QFont font = QApplication::font("QMenu");
    int y = kEdge;
    for (QAction* action : menu.actions())
        y += drawItem(*panel, *action, y, font);
    panel->setFixedSize(kPanelWidth, y + kEdge);
    return panel;
}

QELSnapshotPanel* menuSheet(const std::vector<QMenu*>& menus) {
    auto* sheet = new QELSnapshotPanel;
    sheet->setObjectName("menuSheet");
    sheet->fill = QELSnapshot::underPageColor();
    int x = kSheetMargin;
    int tallest = 0;
    for (QMenu* menu : menus) {
        QELSnapshotPanel* panel = menuPanel(*menu);
        panel->setParent(sheet);
        panel->move(x, kSheetMargin);
        x += panel->width() + kSheetGap;
        tallest = std::max(tallest, panel->height());
    }
    // 16 at either end and 12 between panels: 20 + the panels, each with its 12.
    sheet->setFixedSize(x - kSheetGap + kSheetMargin, 2 * kSheetMargin + tallest);
    return sheet;
}

} // namespace QELSnapshotMenus

} // namespace lumivane
