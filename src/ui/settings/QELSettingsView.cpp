#include "ui/settings/QELSettingsView.h"

#include "model/QELSenderModel.h"
#include "platform/MainThread.h"
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELSymbol.h"
#include "ui/settings/QELGeneralSettings.h"
#include "ui/settings/QELInputSettings.h"
#include "ui/settings/QELReconnectNotice.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace lumivane {

namespace {

constexpr QELSettingsNavigation::Tab kTabs[] = {
    QELSettingsNavigation::Tab::general, QELSettingsNavigation::Tab::input,
    QELSettingsNavigation::Tab::advanced, QELSettingsNavigation::Tab::about};

// The About view keeps its own width, centred in a pane as wide as the others.
QWidget* aboutPane(QELStrings strings, QELAboutView::Sources sources) {
    sources.dismiss = nullptr; // no Done button in the settings
    auto* pane = new QWidget;
    pane->setObjectName("aboutPane");
    auto* line = new QHBoxLayout(pane);
    line->setContentsMargins(0, 24, 0, 24);
    line->addStretch(1);
    auto* about = new QELAboutView(strings, std::move(sources));
    line->addWidget(about);
    line->addStretch(1);
    pane->setFixedSize(QELSettingsPane::kWidth, pane->sizeHint().height());
    return pane;
}

} // namespace

QString QELSettingsView::tabTitle(Tab tab, const QELStrings& s) {
    switch (tab) {
    case Tab::general:
        return s.texts()("settings.window.tab.general");
    case Tab::input:
        return s.texts()("settings.window.tab.input");
    case Tab::advanced:
        return s.texts()("settings.window.tab.advanced");
    case Tab::about:
        return s.texts()("settings.window.tab.about");
    }
    return {};
}

QString QELSettingsView::tabSymbol(Tab tab) {
    switch (tab) {
    case Tab::general:
        return "gearshape";
    case Tab::input:
        return "keyboard";
    case Tab::advanced:
        return "gearshape.2";
    case Tab::about:
        return "info.circle";
    }
    return {};
}

QELSettingsView::QELSettingsView(QELSenderModel& model, QELStrings strings, QELSettingsNavigation& navigation,
                                 Parts parts, QWidget* parent)
    : QWidget(parent), model_(model), strings_(strings), navigation_(navigation), parts_(std::move(parts)) {
    setObjectName("settingsView");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(4);
    tabs_ = new QTabBar;
    tabs_->setObjectName("settingsTabs");
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    tabs_->setIconSize(QSize(16, 16));
    column->addWidget(tabs_, 0, Qt::AlignHCenter);
    stack_ = new QStackedWidget;
    column->addWidget(stack_, 0, Qt::AlignHCenter);
    build();

    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(std::size(kTabs))) navigation_.setTab(kTabs[index]);
    });
    connect(&navigation_, &QELSettingsNavigation::tabChanged, this, [this](Tab tab) { showTab(tab); });
    connect(&model_, &QELSenderModel::changed, this, &QELSettingsView::followLanguage);
}

void QELSettingsView::build() {
    const QSignalBlocker quiet(tabs_);
    while (tabs_->count() > 0)
        tabs_->removeTab(0);
    while (stack_->count() > 0) {
        QWidget* old = stack_->widget(0);
        stack_->removeWidget(old);
        old->hide();
        old->deleteLater(); // a pane's own control may have led here
    }
    if (notice_) notice_->deleteLater();

    for (Tab tab : kTabs)
        tabs_->addTab(qelSymbolIcon(tabSymbol(tab), QELPalette::Role::text),
                      tabTitle(tab, strings_).replace("&", "&&"));
    stack_->addWidget(new QELGeneralSettings(model_, strings_, parts_.brightness, parts_.onlyIMacExpanded));
    stack_->addWidget(new QELInputSettings(model_, strings_));
    stack_->addWidget(new QELAdvancedSettings(model_, strings_, navigation_, parts_.advanced));
    stack_->addWidget(aboutPane(strings_, parts_.about));
    notice_ = new QELReconnectNotice(model_, strings_, this);
    showTab(navigation_.tab());
}

void QELSettingsView::followLanguage() {
    const QELStrings now = model_.strings();
    if (now.zh == strings_.zh) return;
    strings_ = QELStrings(now.zh, strings_.systemMajor).in(now.places);
    // After the event that changed it: the language picker's own signal is still being handled.
    runOnNextTurn(this, [this] { build(); });
}

QWidget& QELSettingsView::pane(Tab tab) const {
    for (int i = 0; i < static_cast<int>(std::size(kTabs)); ++i)
        if (kTabs[i] == tab) return *stack_->widget(i);
    return *stack_->widget(0);
}

QWidget& QELSettingsView::currentPane() const {
    return *stack_->currentWidget();
}

void QELSettingsView::showTab(Tab tab) {
    QWidget& shown = pane(tab);
    {
        const QSignalBlocker quiet(tabs_);
        tabs_->setCurrentIndex(stack_->indexOf(&shown));
    }
    stack_->setCurrentWidget(&shown);
    // Only the height changes between panes.
    stack_->setFixedSize(shown.size());
    updateGeometry();
    adjustSize();
    placeNotice();
}

void QELSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeNotice();
}

void QELSettingsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeNotice();
}

void QELSettingsView::placeNotice() {
    if (!notice_) return;
    notice_->adjustSize();
    const QSize size = notice_->sizeHint();
    notice_->setGeometry((width() - size.width()) / 2,
                         height() - size.height() - QELReconnectNotice::kBottomGap, size.width(),
                         size.height());
    notice_->raise();
}

} // namespace lumivane
