#include "ui/main/QELMainView.h"

#include "model/QELSenderModel.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELLiveRegion.h"
#include "ui/kit/QELModelCall.h"
#include "ui/kit/QELMotion.h"
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELPhaseLayout.h"
#include "ui/kit/QELSymbol.h"
#include "ui/main/QELPhasePage.h"

#include <QApplication>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <string_view>
#include <utility>

namespace lumivane {

QELMainActions QELMainActions::forModel(QELSenderModel& model) {
    using M = QELSenderModel;
    QELMainActions a;
    a.openAbout = [] {};
    a.showAdvancedSettings = [](bool) {};
    a.openUrl = [](const QUrl&) {};
    a.requestScreenRecording = qelModelCall(model, &M::requestScreenRecording);
    a.restartAfterPermissionChange = qelModelCall(model, &M::restartAfterPermissionChange);
    a.connect = qelModelCall<const QELReceiver&>(model, &M::connect);
    a.disconnect = qelModelCall<bool>(model, &M::disconnect);
    a.openDisplaySettings = qelModelCall(model, &M::openDisplaySettings);
    a.setAllowUnencrypted = qelModelCall(model, &M::setAllowUnencrypted);
    a.setLaunchAtLogin = qelModelCall(model, &M::setLaunchAtLogin);
    a.openLoginItemsSettings = qelModelCall(model, &M::openLoginItemsSettings);
    a.submitCode = qelModelCall(model, &M::submitCode);
    a.retrySecurely = qelModelCall(model, &M::retrySecurely);
    a.forgetThisIMac = qelModelCall(model, &M::forgetThisIMac);
    a.connectUnencrypted = qelModelCall(model, &M::connectUnencrypted);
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
    about_->setIcon(qelSymbolIcon("info.circle", QELPalette::Role::muted));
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
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    areaLayout->setSpacing(0);
    setAside_ = new QELNote({}, "exclamationmark.circle.fill");
    setAside_->setObjectName("settingsSetAside");
    setAside_->setContentsMargins(0, 0, 0, 12); // apart from the page below
    setAside_->hide();
    areaLayout->addWidget(setAside_);
    stack_ = new QStackedWidget;
    stack_->setObjectName("phasePages");
    areaLayout->addWidget(stack_, 1); // the page takes the room; the note only its lines
    column->addWidget(area, 1);

    connect(&model, &QELSenderModel::changed, this, &QELMainView::refresh);
    setStrings(strings);
}

void QELMainView::setStrings(QELStrings strings) {
    context_.strings = strings;
    about_->setToolTip(context_.text("main.window.about"));
    about_->setAccessibleName(about_->toolTip());
    if (menuButton_) {
        menuButton_->setToolTip(context_.text("main.window.menu"));
        menuButton_->setAccessibleName(menuButton_->toolTip());
    }
    refresh();
}

QELMainView::~QELMainView() = default;

QSize QELMainView::sizeHint() const {
    return {kWidth, hasHeightForWidth() ? heightForWidth(kWidth) : QWidget::sizeHint().height()};
}

QToolButton* QELMainView::makeMenuButton() {
    auto* button = new QToolButton;
    button->setObjectName("menuButton");
    button->setAutoRaise(true);
    button->setIcon(qelSymbolIcon("line.3.horizontal", QELPalette::Role::muted));
    button->setIconSize({18, 18});
    auto* menu = new QMenu(button);
    menu->setObjectName("windowMenu");
    // Opened by hand, not as the button's own menu (setMenu): that would make the keys shown
    // beside its items shortcuts of this window whenever the button has the focus, a second owner
    // beside the window's own commands for Ctrl+Q, Ctrl+, and Ctrl+D, and Qt runs neither.
    QPointer<QToolButton> weak(button);
    connect(button, &QToolButton::pressed, menu, [weak, menu] {
        weak->setDown(true);
        menu->exec(weak->mapToGlobal(QPoint(0, weak->height())));
        if (weak) weak->setDown(false);
    });
    context_.actions.adoptMenu(*menu);
    return button;
}

void QELMainView::refreshMenuButton() {
    // The tray's icon is the way to these items; where no tray shows it, this button is.
    if (menuButton_) menuButton_->setVisible(context_.model.menuBarIconHidden());
}

QELPhasePage* QELMainView::phaseView() const {
    const auto found = pages_.find(key_);
    return found == pages_.end() ? nullptr : found->second;
}

QELPhasePage& QELMainView::page(const std::string& key) {
    if (const auto found = pages_.find(key); found != pages_.end()) return *found->second;
    // Every phase key and the page that shows it.
    using PageMaker = QELPhasePage* (*)(const QELMainContext&);
    static constexpr std::pair<std::string_view, PageMaker> kPages[] = {
        {"permission", qelPermissionPage},
        {"searching", qelSearchingPage},
        {"choose", qelChoosePage},
        {"ready", qelReadyPage},
        {"connecting", qelConnectingPage},
        {"connected", qelConnectedPage},
        {"interrupted", qelInterruptedPage},
        {"ownDesktop", qelOwnDesktopPage},
        {"code", qelPairingPage},
        {"question", qelPairingPage},
    };
    PageMaker make = qelSearchingPage;
    for (const auto& [pageKey, maker] : kPages)
        if (pageKey == key) make = maker;
    QELPhasePage* made = make(context_);
    stack_->addWidget(made);
    pages_.emplace(key, made);
    return *made;
}

void QELMainView::refresh() {
    refreshMenuButton();
    const auto aside = context_.model.settingsSetAsideAs();
    if (aside) setAside_->setText(context_.text("main.settings_set_aside", {{"file", *aside}}));
    setAside_->setVisible(aside.has_value());
    const std::string key = qelPhaseKey(context_.model.phase());
    QELPhasePage& shown = page(key);
    const bool moved = key != key_;
    const bool first = key_.empty();
    if (moved) {
        key_ = key;
        swapTo(shown);
    }
    shown.refresh();
    // Said on every move to another page, and whenever the line itself changes under the same page
    // (another reason, another language), so assistive tools never keep a stale one.
    const QString status = QString::fromStdString(context_.strings.status(context_.model.phase()));
    // The first line is there to be read, not said: nothing has changed yet.
    if (first)
        live_->hold(status);
    else if (moved || status != status_)
        live_->announce(status);
    status_ = status;
}

void QELMainView::settleFade() {
    // A fade still under way ends at once: every page as it is when settled.
    if (fade_) {
        fade_->disconnect(this);
        delete fade_.data();
    }
    for (const auto& [key, page] : pages_) {
        page->setGraphicsEffect(nullptr);
        page->setEnabled(true);
    }
    if (leaving_) leaving_->leave();
    leaving_ = nullptr;
}

void QELMainView::swapTo(QELPhasePage& next) {
    settleFade();
    auto* old = qobject_cast<QELPhasePage*>(stack_->currentWidget());
    if (old == &next) return; // the first page, or back to the one still on screen
    const bool animate = old && !QELMotion::reduced() && isVisible();
    if (!animate) {
        stack_->setCurrentWidget(&next);
        stack_->updateGeometry();
        if (old) old->leave();
        return;
    }
    leaving_ = old;
    old->setEnabled(false); // its keys and buttons are done
    auto* fadeOut = new QGraphicsOpacityEffect(old);
    old->setGraphicsEffect(fadeOut);
    auto* out = new QPropertyAnimation(fadeOut, "opacity", this);
    out->setDuration(kFadeOutMs);
    out->setStartValue(1.0);
    out->setEndValue(0.0);
    out->setEasingCurve(QEasingCurve::InCubic);
    connect(out, &QPropertyAnimation::finished, this, [this, incoming = QPointer<QELPhasePage>(&next)] {
        fade_ = nullptr;
        settleFade();
        if (incoming) fadeIn(*incoming);
    });
    fade_ = out;
    out->start(QAbstractAnimation::DeleteWhenStopped);
}

void QELMainView::fadeIn(QELPhasePage& incoming) {
    auto* effect = new QGraphicsOpacityEffect(&incoming);
    effect->setOpacity(0);
    incoming.setGraphicsEffect(effect);
    stack_->setCurrentWidget(&incoming);
    stack_->updateGeometry();
    auto* in = new QPropertyAnimation(effect, "opacity", this);
    in->setDuration(kFadeInMs);
    in->setStartValue(0.0);
    in->setEndValue(1.0);
    in->setEasingCurve(QEasingCurve::OutCubic);
    connect(in, &QPropertyAnimation::finished, this, [this, page = QPointer<QELPhasePage>(&incoming)] {
        fade_ = nullptr;
        if (page) page->setGraphicsEffect(nullptr); // sharp text once settled
    });
    fade_ = in;
    in->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace lumivane
