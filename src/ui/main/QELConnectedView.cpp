// The connected view: the unencrypted warning, the screen-sharing note, the buttons and the tips of
// the first connection.
#include "model/QELSenderModel.h"
#include "session/KGDisplaySenderSession.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELPhaseLayout.h"
#include "ui/kit/QELSymbol.h"
#include "ui/main/QELMainKit.h"
#include "ui/main/QELPhasePage.h"

#include <QBuffer>
#include <QCheckBox>
#include <QFrame>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumivane {

namespace {

QELSecurityState securityOf(const QELSenderModel& model) {
    if (const auto* session = model.session()) return session->qelSecurity();
    return model.previewSecurity();
}

// Where the receiver's display falls short of a screen of this computer's own, the backend
// in use says so: a person should not look for a pointer that cannot go there.
QWidget* displayReachNote(const QELMainContext& c) {
    const char* key = nullptr;
    switch (c.model.displayReach()) {
    case VirtualDisplayReach::pointerEnters:
        return nullptr;
    case VirtualDisplayReach::windowsOnly:
        key = "sender.display_reach.windows_only";
        break;
    case VirtualDisplayReach::separateDesktop:
        key = "sender.display_reach.separate_desktop";
        break;
    }
    auto* note = new QELNote(c.text(key), "info.circle");
    note->setObjectName("displayReach");
    return note;
}

QWidget* unencryptedWarning(const QELMainContext& c) {
    auto* box = new QFrame;
    box->setObjectName("unencryptedWarning");
    QColor tint = QELPalette::color(QELPalette::Role::warning);
    tint.setAlphaF(0.1);
    box->setStyleSheet(QString("QFrame#unencryptedWarning { background: %1; border-radius: 10px; }")
                           .arg(tint.name(QColor::HexArgb)));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    layout->addWidget(
        new QELNote(c.text("main.connected.not_encrypted_picture_sound_only"), "lock.open.fill"));
    auto* off = qelButton(c.text("main.connected.turn_off_unencrypted_connections"), "turnOffUnencrypted",
                          QELButtonKind::plain, false);
    QObject::connect(off, &QPushButton::clicked, [a = c.actions] { a.setAllowUnencrypted(false); });
    layout->addWidget(off, 0, Qt::AlignLeft);
    return box;
}

// The status-bar picture inside the text, as a PNG in a data URL (our own texts only).
QString menuBarImage(const QFont& font) {
    const int size = QFontMetrics(font).height();
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        paintQELSymbol(painter, pixmap.rect(), "menubar.ready", QELPalette::color(QELPalette::Role::muted));
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    pixmap.save(&buffer, "PNG");
    return QString("<img src=\"data:image/png;base64,%1\" width=\"%2\" height=\"%2\" style=\"vertical-align: "
                   "middle\">")
        .arg(QString::fromLatin1(png.toBase64()))
        .arg(size);
}

QWidget* menuBarTip(const QELMainContext& c) {
    const QELSenderModel& m = c.model;
    if (m.menuBarIconHidden()) {
        auto* hidden = qelLabel(qelText(c.strings.menuBarHiddenTip()), QELTextStyle::body, true, true);
        hidden->setObjectName("menuBarTip");
        return hidden;
    }
    auto* tip = qelLabel({}, QELTextStyle::body, true, true);
    tip->setObjectName("menuBarTip");
    tip->setTextFormat(Qt::RichText);
    const QString before = c.text("main.connected.tray_tip.before");
    const QString after = c.text("main.connected.tray_tip.after");
    tip->setText(before.toHtmlEscaped() + menuBarImage(tip->font()) + after.toHtmlEscaped());
    tip->setAccessibleName(qelText(c.strings.menuBarTipSpoken()));
    return tip;
}

QWidget* firstConnectionTips(const QELMainContext& c) {
    const QELSenderModel& m = c.model;
    auto* box = new QWidget;
    box->setObjectName("firstConnectionTips");
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(
        QString("color: %1;").arg(QELPalette::color(QELPalette::Role::card).name(QColor::HexArgb)));
    layout->addWidget(divider);
    layout->addWidget(menuBarTip(c));

    auto* login = new QCheckBox(qelButtonTitle(c.text("main.connected.open_at_login")));
    login->setObjectName("openAtLogin");
    login->setChecked(m.launchAtLogin());
    login->setEnabled(m.launchAtLogin() || !m.launchAtLoginUnavailable());
    // The box shows the model's value: the press asks, the model's refresh answers.
    QObject::connect(login, &QCheckBox::clicked, login,
                     [a = c.actions, login, on = m.launchAtLogin()](bool wanted) {
                         login->setChecked(on);
                         a.setLaunchAtLogin(wanted);
                     });
    layout->addWidget(login, 0, Qt::AlignLeft);

    if (m.launchAtLoginNeedsApproval()) {
        auto* allow =
            qelButton(c.strings.systemMajor >= 15 ? c.text("main.connected.allow_login_items_extensions")
                                                  : c.text("main.connected.allow_login_items"),
                      "allowInLoginItems", QELButtonKind::link, false);
        QObject::connect(allow, &QPushButton::clicked, [a = c.actions] { a.openLoginItemsSettings(); });
        layout->addWidget(allow, 0, Qt::AlignLeft);
    }
    if (!m.launchAtLogin() && m.launchAtLoginUnavailable()) {
        auto* move = qelLabel(qelText(c.strings.installToOpenAtLogin()), QELTextStyle::callout, true, true);
        move->setObjectName("moveToApplications");
        layout->addWidget(move);
    }
    return box;
}

} // namespace

QWidget* qelConnectedView(const QELMainContext& c, const QELPhase& phase) {
    const QELSenderModel& m = c.model;
    std::optional<std::string> name;
    if (phase.receiver()) name = phase.receiver()->name;

    auto* actions = new QWidget;
    auto* stack = new QVBoxLayout(actions);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);
    if (phase.kind() == QELPhase::Kind::connected &&
        securityOf(m).kind() == QELSecurityState::Kind::unencrypted)
        stack->addWidget(unencryptedWarning(c));
    if (phase.kind() == QELPhase::Kind::connected)
        if (QWidget* reach = displayReachNote(c)) stack->addWidget(reach);
    if (m.viewedWithScreenSharing())
        stack->addWidget(new QELNote(c.text("main.connected.youre_viewing_receiver_screen_sharing"),
                                     "exclamationmark.circle.fill"));
    auto* arrange =
        qelButton(c.text("main.connected.arrange_displays"), "arrangeDisplays", QELButtonKind::plain, true);
    QObject::connect(arrange, &QPushButton::clicked, [a = c.actions] { a.openDisplaySettings(); });
    auto* disconnect =
        qelButton(c.text("main.connected.disconnect"), "disconnect", QELButtonKind::plain, true);
    QObject::connect(disconnect, &QPushButton::clicked, [a = c.actions] { a.disconnect(true); });
    stack->addWidget(qelRow(10, {arrange, disconnect}));
    if (m.firstConnection()) stack->addWidget(firstConnectionTips(c));

    return new QELPhaseLayout(
        {qelText(c.strings.connectedTitle(name)),
         false,
         new QELSymbol("checkmark.circle", QELPalette::color(QELPalette::Role::success)),
         {},
         actions});
}

} // namespace lumivane
