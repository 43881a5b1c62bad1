#include "console/KGConsoleBlocks.h"

#include "model/KGConsoleModel.h"
#include "model/QELTexts.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELLabels.h"
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELSymbol.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumivane {

using Role = QELPalette::Role;

namespace {

// The program's icon when it has one, else its symbol; either way in a 58 × 58 slot that
// assistive tools skip.
QWidget* appIcon(QWidget* parent) {
    constexpr int size = KGConsoleHeaderCard::kIconSize;
    const QIcon icon = QApplication::windowIcon();
    QWidget* made = nullptr;
    if (!icon.isNull()) {
        auto* picture = new QLabel(parent);
        picture->setTextFormat(Qt::PlainText);
        picture->setPixmap(icon.pixmap(size, size));
        made = picture;
    } else {
        made = new QELSymbol("app", QELPalette::Role::accent, size, parent);
    }
    made->setObjectName("appIcon");
    made->setFixedSize(size, size);
    made->setAccessibleName({});
    return made;
}

} // namespace

KGConsoleHeaderCard::KGConsoleHeaderCard(QWidget* parent) : SurfaceCard(parent) {
    setObjectName("headerCard");
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(appIcon(this), 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(6);
    name_ = qelPlainLabel("appName", qelFont(QELTextStyle::largeTitle), Role::text, this);
    subtitle_ = qelPlainLabel("appSubtitle", qelFont(QELTextStyle::callout), Role::muted, this);
    subtitle_->setWordWrap(true);
    names->addWidget(name_);
    names->addWidget(subtitle_);
    names->addStretch(1);
    row->addLayout(names, 3);
    auto* status = new QVBoxLayout;
    status->setSpacing(8);
    chip_ = new QELConsoleStatusChip(this);
    chip_->setObjectName("summaryChip");
    interfaces_ = qelPlainLabel("headerInterfaces", qelFont(QELTextStyle::caption, QELTextTrait::monospaced),
                                Role::muted, this);
    interfaces_->setWordWrap(true);
    interfaces_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    status->addWidget(chip_, 0, Qt::AlignRight);
    status->addWidget(interfaces_);
    status->addStretch(1);
    row->addLayout(status, 2);
    content().addLayout(row);
}

void KGConsoleHeaderCard::refresh(const KGConsoleOverview& overview) {
    const KGDisplaySenderLanguage language = overview.language;
    name_->setText(QELTexts(language)("common.app_name"));
    subtitle_->setText(QELTexts(language)("sender.app_subtitle"));
    chip_->setStatus(QString::fromStdString(overview.summaryStatus), overview.anyStreaming);
    interfaces_->setText(QString::fromStdString(overview.interfaces));
}

KGConsoleControlDeck::KGConsoleControlDeck(KGConsoleModel& model, QWidget* parent)
    : SurfaceCard(parent), model_(model) {
    setObjectName("controlDeck");
    auto* stack = new QVBoxLayout;
    stack->setSpacing(14);

    top_ = new QBoxLayout(QBoxLayout::LeftToRight);
    top_->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    heading_ = qelSectionHeading("connectionHeading", Role::muted, this);
    hint_ = qelPlainLabel("multiSessionHint", qelFont(QELTextStyle::caption), Role::muted, this);
    hint_->setWordWrap(true);
    texts->addWidget(heading_);
    texts->addWidget(hint_);
    top_->addLayout(texts, 1);
    buttons_ = new QHBoxLayout;
    buttons_->setSpacing(10);
    add_ = qelButton({}, "addSessionButton", QELButtonKind::prominent, false, this);
    add_->setDefault(false);
    refresh_ = qelButton({}, "refreshInterfacesButton", QELButtonKind::plain, false, this);
    stopAll_ = qelButton({}, "stopAllButton", QELButtonKind::plain, false, this);
    for (QPushButton* button : {add_, refresh_, stopAll_})
        buttons_->addWidget(button);
    buttons_->addStretch(1);
    top_->addLayout(buttons_);
    stack->addLayout(top_);

    auto* box = new SurfaceSubcard(this);
    box->setObjectName("interfacesBox");
    auto* boxStack = new QVBoxLayout;
    boxStack->setSpacing(8);
    boxTitle_ = qelSectionHeading("interfacesTitle", Role::muted, box);
    interfaces_ = qelPlainLabel("deckInterfaces", qelFont(QELTextStyle::body, QELTextTrait::monospaced),
                                Role::text, box);
    interfaces_->setWordWrap(true);
    qelMakeSelectable(*interfaces_);
    boxStack->addWidget(boxTitle_);
    boxStack->addWidget(interfaces_);
    box->content().addLayout(boxStack);
    stack->addWidget(box);
    content().addLayout(stack);

    connect(add_, &QPushButton::clicked, this, [this] { model_.addSession(); });
    connect(refresh_, &QPushButton::clicked, this, [this] { model_.refreshInterfaces(); });
    connect(stopAll_, &QPushButton::clicked, this, [this] { model_.stopAll(); });
}

void KGConsoleControlDeck::refresh(const KGConsoleOverview& overview) {
    const KGDisplaySenderLanguage language = overview.language;
    heading_->setText(QELTexts(language)("sender.section.connection"));
    hint_->setText(QELTexts(language)("sender.multi_session_hint"));
    add_->setText(qelButtonTitle(QELTexts(language)("sender.button.add_session")));
    refresh_->setText(qelButtonTitle(QELTexts(language)("sender.button.refresh_ip")));
    stopAll_->setText(qelButtonTitle(QELTexts(language)("sender.button.stop_all")));
    stopAll_->setEnabled(overview.stopAllOffered());
    boxTitle_->setText(QELTexts(language)("console.window.interfaces_title"));
    interfaces_->setText(QString::fromStdString(overview.interfaces));
    placeButtons();
}

void KGConsoleControlDeck::resizeEvent(QResizeEvent* event) {
    SurfaceCard::resizeEvent(event);
    placeButtons();
}

void KGConsoleControlDeck::placeButtons() {
    // Room for the hint at a readable width beside the buttons.
    constexpr int kHintWidth = 240;
    const int room = width() - 2 * padding();
    const bool beside = room >= buttons_->sizeHint().width() + top_->spacing() + kHintWidth;
    const auto direction = beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (top_->direction() != direction) top_->setDirection(direction);
}

} // namespace lumivane
