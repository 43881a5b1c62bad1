#include "console/KGDisplaySenderContentView.h"

#include "LumivaneVersion.h"
#include "console/KGConsoleBlocks.h"
#include "console/KGDisplaySenderPermissionAssistant.h"
#include "console/KGDisplaySenderSessionCard.h"
#include "model/KGConsoleModel.h"
#include "model/QELTexts.h"
#include "platform/MainThread.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELLabels.h"
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELSymbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumivane {

namespace {

constexpr int kPadding = 20;
constexpr int kSpacing = 18;

// The column's ground: black at 2 % over the window.
class ConsoleGround final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QELPalette::color(QELPalette::Role::ground));
    }
};

QToolButton* toolbarButton(const QString& name, const QString& symbol, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIcon(qelSymbolIcon(symbol, QELPalette::Role::accent));
    button->setAutoRaise(true);
    return button;
}

} // namespace

KGDisplaySenderContentView::KGDisplaySenderContentView(KGConsoleModel& model,
                                                       std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent), model_(model), openSettings_(std::move(openSettings)) {
    setObjectName("engineConsole");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("consoleScroll");
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(scroll_);

    auto* column = new ConsoleGround;
    column->setObjectName("consoleColumn");
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    stack->setSpacing(kSpacing);
    stack->addWidget(buildToolbar());
    header_ = new KGConsoleHeaderCard(column);
    stack->addWidget(header_);
    deck_ = new KGConsoleControlDeck(model, column);
    stack->addWidget(deck_);
    auto* cards = new QWidget(column);
    cards->setObjectName("sessionCards");
    cardStack_ = new QVBoxLayout(cards);
    cardStack_->setContentsMargins(0, 0, 0, 0);
    cardStack_->setSpacing(kSpacing);
    stack->addWidget(cards);
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    version_ = qelPlainLabel("versionLine", qelFont(QELTextStyle::caption), QELPalette::Role::muted, column);
    footer->addWidget(version_);
    stack->addLayout(footer);
    stack->addStretch(1);
    scroll_->setWidget(column);

    connect(&model, &KGConsoleModel::changed, this, &KGDisplaySenderContentView::scheduleRefresh);
    refresh();
}

KGDisplaySenderContentView::~KGDisplaySenderContentView() {
    // The sheet is a child of the window, not of this view.
    if (assistant_) delete assistant_.data();
}

QWidget* KGDisplaySenderContentView::buildToolbar() {
    auto* bar = new QWidget;
    bar->setObjectName("consoleToolbar");
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addStretch(1);
    permissions_ = toolbarButton("permissionsButton", "checkmark.shield", bar);
    settings_ = toolbarButton("settingsLinkButton", "slider.horizontal.3", bar);
    row->addWidget(permissions_);
    row->addWidget(settings_);
    connect(permissions_, &QToolButton::clicked, this,
            [this] { model_.setShowingPermissionAssistant(true); });
    connect(settings_, &QToolButton::clicked, this, [this] {
        if (openSettings_) openSettings_();
    });
    return bar;
}

QString KGDisplaySenderContentView::versionLine(const QString& label) {
    return label + " " + LUMIVANE_VERSION_STRING + " (" + LUMIVANE_BUILD_STRING + ")";
}

void KGDisplaySenderContentView::scheduleRefresh() {
    runOnNextTurn(this, refreshPending_, [this] { refresh(); });
}

void KGDisplaySenderContentView::refresh() {
    const KGConsoleOverview overview = model_.overview();
    const KGDisplaySenderLanguage language = overview.language;
    permissions_->setText(qelButtonTitle(QELTexts(language)("console.window.permissions")));
    settings_->setText(qelButtonTitle(QELTexts(language)("console.window.settings")));
    header_->refresh(overview);
    deck_->refresh(overview);
    syncCards();
    version_->setText(versionLine(QELTexts(language)("common.version_label")));
    syncAssistant(overview.showingPermissionAssistant);
}

void KGDisplaySenderContentView::syncCards() {
    const std::vector<KGConsoleSession> sessions = model_.sessions();
    std::map<std::string, KGDisplaySenderSessionCard*> kept;
    std::vector<KGDisplaySenderSessionCard*> ordered;
    for (const auto& session : sessions) {
        auto found = cards_.find(session.id);
        KGDisplaySenderSessionCard* card = nullptr;
        if (found != cards_.end()) {
            card = found->second;
            cards_.erase(found);
        } else {
            card = new KGDisplaySenderSessionCard(model_, session.id, cardStack_->parentWidget());
        }
        kept[session.id] = card;
        ordered.push_back(card);
    }
    // Cards of sessions the model no longer lists go.
    for (auto& [id, card] : cards_)
        delete card;
    cards_ = std::move(kept);
    for (int i = 0; i < static_cast<int>(ordered.size()); ++i) {
        if (cardStack_->indexOf(ordered[i]) != i) {
            cardStack_->removeWidget(ordered[i]);
            cardStack_->insertWidget(i, ordered[i]);
        }
        ordered[i]->showSession(sessions[static_cast<size_t>(i)], sessions.size());
    }
}

std::vector<KGDisplaySenderSessionCard*> KGDisplaySenderContentView::cards() const {
    std::vector<KGDisplaySenderSessionCard*> ordered;
    for (int i = 0; i < cardStack_->count(); ++i)
        if (auto* card = qobject_cast<KGDisplaySenderSessionCard*>(cardStack_->itemAt(i)->widget()))
            ordered.push_back(card);
    return ordered;
}

KGDisplaySenderPermissionAssistant* KGDisplaySenderContentView::assistant() const {
    return assistant_.data();
}

void KGDisplaySenderContentView::syncAssistant(bool showing) {
    if (showing && !assistant_) {
        // The sheet belongs to the window the console shows in. Before that window shows, the view
        // may still be on its way into it, and a sheet made now would hang on a native window that
        // goes away with the move: the showing makes it instead.
        if (!isVisible()) return;
        assistant_ = new KGDisplaySenderPermissionAssistant(model_, window());
        assistant_->setAttribute(Qt::WA_DeleteOnClose);
        // However the sheet goes (Done, Escape, its window closing), the flag follows.
        connect(assistant_, &QDialog::finished, this, [this] {
            if (model_.overview().showingPermissionAssistant) model_.setShowingPermissionAssistant(false);
        });
        assistant_->open();
    } else if (!showing && assistant_) {
        assistant_->close();
    }
}

void KGDisplaySenderContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    runOnNextTurn(this, [this] {
        model_.consoleAppeared();
        syncAssistant(model_.overview().showingPermissionAssistant);
    });
}

} // namespace lumivane
