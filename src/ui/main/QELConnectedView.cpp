// The connected view: the unencrypted warning, the screen-sharing note, the note that the
// receiver's keyboard and mouse do not reach this computer, the buttons and the tips of the first
// connection.
#include "model/QELDesktopWords.h"
#include "model/QELSenderModel.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELCard.h"
#include "ui/kit/QELLoginItemRow.h"
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELPhaseLayout.h"
#include "ui/kit/QELRows.h"
#include "ui/kit/QELSymbol.h"
#include "ui/main/QELPhasePage.h"

#include <QBuffer>
#include <QCheckBox>
#include <QFrame>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumivane {

namespace {

// Where the receiver's display falls short of a screen of this computer's own, the backend
// in use says so: a person should not look for a pointer that cannot go there. Empty where it
// does not fall short.
QString displayReachText(const QELMainContext& c) {
    const char* key = nullptr;
    switch (c.model.displayReach()) {
    case VirtualDisplayReach::pointerEnters:
        return {};
    case VirtualDisplayReach::windowsOnly:
        key = "sender.display_reach.windows_only";
        break;
    case VirtualDisplayReach::separateDesktop:
        key = "sender.display_reach.separate_desktop";
        break;
    }
    return c.text(key);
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

// The unencrypted warning: a tinted card with the note and the button that turns such
// connections off.
class UnencryptedWarning final : public QELCard {
public:
    explicit UnencryptedWarning(const QELMainContext& c) : QELCard(Variant::warning), context_(c) {
        setObjectName("unencryptedWarning");
        QVBoxLayout* layout = &content();
        note_ = new QELNote({}, "lock.open.fill");
        layout->addWidget(note_);
        off_ = qelButton({}, "turnOffUnencrypted", QELButtonKind::plain, false);
        QObject::connect(off_, &QPushButton::clicked, this,
                         [this] { context_.actions.setAllowUnencrypted(false); });
        layout->addWidget(off_, 0, Qt::AlignLeft);
    }

    void refresh() {
        const QELMainContext& c = context_;
        note_->setText(c.text("main.connected.not_encrypted_picture_sound_only"));
        off_->setText(qelButtonTitle(c.text("main.connected.turn_off_unencrypted_connections")));
    }

private:
    const QELMainContext& context_;
    QELNote* note_;
    QPushButton* off_;
};

// The tips of the first connection: where the controls live from now on, and open at login.
class FirstConnectionTips final : public QWidget {
public:
    explicit FirstConnectionTips(const QELMainContext& c) : context_(c) {
        setObjectName("firstConnectionTips");
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        auto* divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        QELPalette::followSheet(*divider, [] {
            return QString("color: %1;").arg(QELPalette::color(QELPalette::Role::card).name(QColor::HexArgb));
        });
        layout->addWidget(divider);
        tip_ = qelLabel({}, QELTextStyle::body, true, true);
        tip_->setObjectName("menuBarTip");
        layout->addWidget(tip_);

        login_ = new QCheckBox;
        login_->setObjectName("openAtLogin");
        // The box shows the model's value: the press asks, the model's refresh answers.
        QObject::connect(login_, &QCheckBox::clicked, this, [this](bool wanted) {
            login_->setChecked(context_.model.launchAtLogin());
            context_.actions.setLaunchAtLogin(wanted);
        });
        layout->addWidget(login_, 0, Qt::AlignLeft);
        allow_ = qelButton({}, "allowInLoginItems", QELButtonKind::link, false);
        QObject::connect(allow_, &QPushButton::clicked, this,
                         [this] { context_.actions.openLoginItemsSettings(); });
        layout->addWidget(allow_, 0, Qt::AlignLeft);
        move_ = qelLabel({}, QELTextStyle::callout, true, true);
        move_->setObjectName("moveToApplications");
        layout->addWidget(move_);
    }

    void refresh() {
        const QELMainContext& c = context_;
        const QELSenderModel& m = c.model;
        refreshTip();
        login_->setText(qelButtonTitle(c.text("main.connected.open_at_login")));
        const QELLoginItemState& item = m.loginItem();
        login_->setChecked(item.enabled);
        login_->setEnabled(item.switchable());
        allow_->setText(qelButtonTitle(qelAllowInLoginItemsTitle(c.strings)));
        allow_->setVisible(item.needsApproval);
        move_->setText(qelText(c.strings.installToOpenAtLogin()));
        move_->setVisible(item.showsInstallHint());
    }

private:
    void refreshTip() {
        const QELMainContext& c = context_;
        if (c.model.menuBarIconHidden()) {
            tip_->setTextFormat(Qt::PlainText);
            tip_->setText(qelText(c.strings.menuBarHiddenTip()));
            tip_->setAccessibleName({});
            return;
        }
        const QString before = c.text("main.connected.tray_tip.before");
        const QString after = c.text("main.connected.tray_tip.after");
        tip_->setTextFormat(Qt::RichText);
        tip_->setText(before.toHtmlEscaped() + menuBarImage(tip_->font()) + after.toHtmlEscaped());
        tip_->setAccessibleName(qelText(c.strings.menuBarTipSpoken()));
    }

    const QELMainContext& context_;
    QLabel* tip_;
    QCheckBox* login_;
    QPushButton* allow_;
    QLabel* move_;
};

class ConnectedPage final : public QELPhasePage {
public:
    explicit ConnectedPage(const QELMainContext& c) : QELPhasePage(c) {
        auto* actions = new QWidget;
        auto* stack = new QVBoxLayout(actions);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(16);
        warning_ = new UnencryptedWarning(c);
        stack->addWidget(warning_);
        reach_ = new QELNote({}, "info.circle");
        reach_->setObjectName("displayReach");
        stack->addWidget(reach_);
        sharing_ = new QELNote({}, "exclamationmark.circle.fill");
        stack->addWidget(sharing_);
        input_ = new QELNote({}, "exclamationmark.triangle.fill");
        input_->setObjectName("receiverInputRefused");
        stack->addWidget(input_);
        arrange_ = qelButton({}, "arrangeDisplays", QELButtonKind::plain, true);
        QObject::connect(arrange_, &QPushButton::clicked, this,
                         [this] { context_.actions.openDisplaySettings(); });
        disconnect_ = qelButton({}, "disconnect", QELButtonKind::plain, true);
        QObject::connect(disconnect_, &QPushButton::clicked, this,
                         [this] { context_.actions.disconnect(true); });
        stack->addWidget(qelRow(10, {arrange_, disconnect_}));
        tips_ = new FirstConnectionTips(c);
        stack->addWidget(tips_);
        layout_ = new QELPhaseLayout(
            {{}, false, new QELSymbol("checkmark.circle", QELPalette::Role::success), {}, actions});
        setContent(layout_);
    }

    void refresh() override {
        const QELMainContext& c = context_;
        const QELSenderModel& m = c.model;
        std::optional<std::string> name;
        if (m.phase().receiver()) name = m.phase().receiver()->name;
        layout_->setTitle(qelText(c.strings.connectedTitle(name)));
        warning_->refresh();
        warning_->setVisible(m.security().kind() == QELSecurityState::Kind::unencrypted);
        const QString reach = displayReachText(c);
        reach_->setText(reach);
        reach_->setVisible(!reach.isEmpty());
        sharing_->setText(c.text("main.connected.youre_viewing_receiver_screen_sharing"));
        sharing_->setVisible(m.viewedWithScreenSharing());
        // A remote desktop that holds its name but does not answer is named so, as the Permissions
        // window does.
        const bool inputRefused = m.receiverInputRefusedHere();
        const bool unanswered = inputRefused && m.unanswered(Permissions::Kind::accessibility);
        input_->setText(c.text(QELDesktopWords::receiverInputRefusedNote(c.strings.places, unanswered)));
        input_->setVisible(inputRefused);
        arrange_->setText(qelButtonTitle(c.text("main.connected.arrange_displays")));
        disconnect_->setText(qelButtonTitle(c.text("main.connected.disconnect")));
        tips_->refresh();
        tips_->setVisible(m.firstConnection());
    }

private:
    QELPhaseLayout* layout_;
    UnencryptedWarning* warning_;
    QELNote* reach_;
    QELNote* sharing_;
    QELNote* input_;
    QPushButton* arrange_;
    QPushButton* disconnect_;
    FirstConnectionTips* tips_;
};

} // namespace

QELPhasePage* qelConnectedPage(const QELMainContext& context) {
    return new ConnectedPage(context);
}

} // namespace lumivane
