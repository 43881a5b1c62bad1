#include "ui/kit/QELButtons.h"

#include "ui/kit/QELPalette.h"
#include "ui/kit/QELTextStyle.h"

#include <QPointer>
#include <QPushButton>
#include <QShortcut>

namespace lumivane {

QString qelButtonTitle(const QString& text) {
    QString title = text;
    title.replace("&", "&&");
    return title;
}

QString qelButtonSheet(QELButtonKind kind, bool large) {
    const QString accent = QELPalette::color(QELPalette::Role::accent).name();
    switch (kind) {
    case QELButtonKind::prominent:
        return QString("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                       " padding: %2px 14px; }"
                       "QPushButton:disabled { background: %3; color: %4; }")
            .arg(accent)
            .arg(large ? 7 : 4)
            .arg(QELPalette::color(QELPalette::Role::card).name(QColor::HexArgb),
                 QELPalette::color(QELPalette::Role::muted).name());
    case QELButtonKind::plain:
        return large ? "QPushButton { padding: 6px 12px; }" : "QPushButton { padding: 3px 10px; }";
    case QELButtonKind::link:
        return QString("QPushButton { color: %1; border: none; padding: 0; text-align: left; }").arg(accent);
    }
    return {};
}

void qelSetButtonLook(QPushButton& button, QELButtonKind kind, bool large) {
    button.setFont(
        qelFont(large && kind != QELButtonKind::link ? QELTextStyle::body : QELTextStyle::callout));
    button.setFlat(kind == QELButtonKind::link);
    if (kind == QELButtonKind::link)
        button.setCursor(Qt::PointingHandCursor);
    else
        button.unsetCursor();
    QELPalette::followSheet(button, [kind, large] { return qelButtonSheet(kind, large); });
}

QPushButton* qelButton(const QString& title, const QString& objectName, QELButtonKind kind, bool large,
                       QWidget* parent) {
    auto* button = new QPushButton(qelButtonTitle(title), parent);
    button->setObjectName(objectName);
    button->setAutoDefault(false);
    if (kind == QELButtonKind::prominent) button->setDefault(true);
    qelSetButtonLook(*button, kind, large);
    return button;
}

namespace {
void bind(QWidget& scope, QAbstractButton& button, std::initializer_list<QKeySequence> keys) {
    QPointer<QAbstractButton> target(&button);
    for (const QKeySequence& key : keys) {
        auto* shortcut = new QShortcut(key, &scope);
        // Anywhere in the window: the scope is the one page on screen, so no other binding competes.
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, &button, [target] {
            if (target && target->isVisible() && target->isEnabled()) target->click();
        });
    }
}
} // namespace

void bindDefaultKey(QWidget& scope, QAbstractButton& button) {
    bind(scope, button, {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
}

void bindCancelKey(QWidget& scope, QAbstractButton& button) {
    bind(scope, button, {QKeySequence(Qt::Key_Escape)});
}

} // namespace lumivane
