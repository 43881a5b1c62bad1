#include "ui/main/QELMainView.h"

#include "model/QELSenderModel.h"
#include "service/KGDisplaySenderService.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELLiveRegion.h"
#include "ui/kit/QELMotion.h"
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELPhaseLayout.h"
#include "ui/kit/QELSymbol.h"
#include "ui/main/QELPairingView.h"
#include "ui/main/QELPhasePage.h"

#include <QApplication>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumivane {

QELMainActions QELMainActions::forModel(QELSenderModel& model) {
    QPointer<QELSenderModel> m(&model);
    QELMainActions a;
    a.openAbout = [] {};
    a.showAdvancedSettings = [](bool) {};
    a.openUrl = [](const QUrl&) {};
    a.requestScreenRecording = [m] {
        if (m) m->requestScreenRecording();
    };
    a.restartAfterPermissionChange = [m] {
        // A preview model has no service: nothing to restart.
        if (m && m->service()) m->service()->restartAfterPermissionChange();
    };
    a.connect = [m](const QELReceiver& receiver) {
        if (m) m->connect(receiver);
    };
    a.disconnect = [m](bool byPerson) {
        if (m) m->disconnect(byPerson);
    };
    a.openDisplaySettings = [m] {
        if (m) m->openDisplaySettings();
    };
    a.setAllowUnencrypted = [m](bool value) {
        if (m) m->setAllowUnencrypted(value);
    };
    a.setLaunchAtLogin = [m](bool value) {
        if (m) m->setLaunchAtLogin(value);
    };
    a.openLoginItemsSettings = [m] {
        if (m) m->openLoginItemsSettings();
    };
    a.submitCode = [m](const std::string& code) {
        if (m) m->submitCode(code);
    };
    a.retrySecurely = [m] {
        if (m) m->retrySecurely();
    };
    a.forgetThisIMac = [m] {
        if (m) m->forgetThisIMac();
    };
    a.connectUnencrypted = [m] {
        if (m) m->connectUnencrypted();
    };
    return a;
}

QELMainView::QELMainView(QELSenderModel& model, QELStrings strings, QELMainActions actions, QWidget* parent)
    : QELMainView(
          model, strings, std::move(actions), [] { return std::chrono::system_clock::now(); }, parent) {}

QELMainView::QELMainView(QELSenderModel& model, QELStrings strings, QELMainActions actions,
                         std::function<std::chrono::system_clock::time_point()> now, QWidget* parent)
    : QWidget(parent), context_{model, strings, std::move(actions), std::move(now)} {
    setObjectName("mainView");
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 8, 24, 16);
    header->setSpacing(12);
    auto* icon = new QLabel;
    icon->setObjectName("appIcon");
    icon->setFixedSize(40, 40);
    const QIcon appIcon = QApplication::windowIcon();
    if (!appIcon.isNull()) icon->setPixmap(appIcon.pixmap(40, 40));
    header->addWidget(icon);
    auto* name = qelLabel(QELStrings::appName, QELTextStyle::title2, false, false);
    name->setObjectName("productName");
    header->addWidget(name);
    header->addStretch();
    if (context_.actions.adoptMenu) header->addWidget(menuButton_ = makeMenuButton());
    about_ = new QToolButton;
    about_->setObjectName("about");
    about_->setAutoRaise(true);
    about_->setIcon(qelSymbolIcon("info.circle", QELPalette::color(QELPalette::Role::muted)));
    about_->setIconSize({18, 18});
    connect(about_, &QToolButton::clicked, this, [this] { context_.actions.openAbout(); });
    header->addWidget(about_);
    live_ = new QELLiveRegion;
    header->addWidget(live_);
    column->addLayout(header);

    auto* divider = new QFrame;
    divider->setObjectName("divider");
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    auto* area = new QWidget;
    area->setObjectName("phaseArea");
    area->setMinimumHeight(kPhaseMinimumHeight + 2 * kPadding);
    area_ = new QVBoxLayout(area);
    area_->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    area_->setSpacing(0);
    column->addWidget(area, 1);

    connect(&model, &QELSenderModel::changed, this, &QELMainView::refresh);
    setStrings(strings);
}

void QELMainView::setStrings(QELStrings strings) {
    const bool first = !page_;
    context_.strings = strings;
    about_->setToolTip(context_.text("main.window.about"));
    about_->setAccessibleName(about_->toolTip());
    if (menuButton_) {
        menuButton_->setToolTip(context_.text("main.window.menu"));
        menuButton_->setAccessibleName(menuButton_->toolTip());
    }
    if (first)
        refresh();
    else
        page_->retranslate();
}

QELMainView::~QELMainView() = default;

QToolButton* QELMainView::makeMenuButton() {
    auto* button = new QToolButton;
    button->setObjectName("menuButton");
    button->setAutoRaise(true);
    button->setIcon(qelSymbolIcon("line.3.horizontal", QELPalette::color(QELPalette::Role::muted)));
    button->setIconSize({18, 18});
    button->setPopupMode(QToolButton::InstantPopup);
    // The arrow Fusion draws beside a button with a menu: the icon already says it.
    button->setStyleSheet("QToolButton::menu-indicator { image: none; width: 0; }");
    auto* menu = new QMenu(button);
    menu->setObjectName("windowMenu");
    button->setMenu(menu);
    context_.actions.adoptMenu(*menu);
    return button;
}

void QELMainView::refreshMenuButton() {
    // The tray's icon is the way to these items; where no tray shows it, this button is.
    if (menuButton_) menuButton_->setVisible(context_.model.menuBarIconHidden());
}

QELPhasePage* QELMainView::makePage(const std::string& key) {
    if (key == "code" || key == "question") return new QELPairingView(context_);
    QELBuiltPage::Builder builder;
    if (key == "permission")
        builder = qelPermissionView;
    else if (key == "choose")
        builder = qelChooseView;
    else if (key == "ready")
        builder = qelReadyView;
    else if (key == "connecting")
        builder = qelConnectingView;
    else if (key == "connected")
        builder = qelConnectedView;
    else if (key == "interrupted")
        builder = qelInterruptedView;
    else if (key == "ownDesktop")
        builder = qelOwnDesktopView;
    else
        builder = qelSearchingView;
    return new QELBuiltPage(context_, builder);
}

void QELMainView::refresh() {
    refreshMenuButton();
    const std::string key = qelPhaseKey(context_.model.phase());
    if (page_ && key == key_) {
        page_->refresh();
        return;
    }
    const bool first = !page_;
    key_ = key;
    swapTo(makePage(key));
    if (!first) live_->announce(QString::fromStdString(context_.strings.status(context_.model.phase())));
}

void QELMainView::swapTo(QELPhasePage* next) {
    // A view still fading out from an earlier change goes at once.
    if (leaving_) delete leaving_.data();
    QPointer<QWidget> old = page_.data();
    page_ = next;
    const bool animate = !QELMotion::reduced() && old && isVisible();
    if (!animate) {
        delete old.data();
        area_->addWidget(next);
        next->show();
        return;
    }
    leaving_ = old;
    old->setEnabled(false); // its keys and buttons are done
    auto* fadeOut = new QGraphicsOpacityEffect(old);
    old->setGraphicsEffect(fadeOut);
    auto* out = new QPropertyAnimation(fadeOut, "opacity", old);
    out->setDuration(kFadeOutMs);
    out->setStartValue(1.0);
    out->setEndValue(0.0);
    out->setEasingCurve(QEasingCurve::InCubic);
    QPointer<QELPhasePage> incoming(next);
    next->hide();
    area_->addWidget(next);
    connect(out, &QPropertyAnimation::finished, this, [this, old, incoming] {
        delete old.data();
        if (!incoming) return;
        auto* fadeIn = new QGraphicsOpacityEffect(incoming);
        fadeIn->setOpacity(0);
        incoming->setGraphicsEffect(fadeIn);
        incoming->show();
        auto* in = new QPropertyAnimation(fadeIn, "opacity", incoming);
        in->setDuration(kFadeInMs);
        in->setStartValue(0.0);
        in->setEndValue(1.0);
        in->setEasingCurve(QEasingCurve::OutCubic);
        connect(in, &QPropertyAnimation::finished, incoming, [incoming] {
            if (incoming) incoming->setGraphicsEffect(nullptr); // sharp text once settled
        });
        in->start(QAbstractAnimation::DeleteWhenStopped);
    });
    out->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace lumivane
