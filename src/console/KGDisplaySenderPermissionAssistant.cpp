#include "console/KGDisplaySenderPermissionAssistant.h"

#include "console/KGPermissionAssistantWindowKind.h"
#include "model/KGConsoleModel.h"
#include "model/QELTexts.h"
#include "platform/MainThread.h"
#include "support/KGLocalizationStore.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELLabels.h"
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELSymbol.h"
#include "ui/kit/QELTextStyle.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace lumivane {

namespace {

constexpr int kRowSymbol = 18;
constexpr int kRowGap = 12;

QLabel* wrappingLabel(const char* name, QELTextStyle style, bool secondary, QWidget* parent) {
    auto* label = qelPlainLabel(name, qelFont(style),
                                secondary ? QELPalette::Role::muted : QELPalette::Role::text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

KGDisplaySenderPermissionAssistant::KGDisplaySenderPermissionAssistant(KGConsoleModel& model, QWidget* parent)
    : QDialog(parent, permissionAssistantWindowFlags(QGuiApplication::platformName())), model_(model) {
    setObjectName("permissionAssistant");
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kWidth);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    stack->setSpacing(kSpacing);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    const QFont titleFont = qelFont(QELTextStyle::title2, QELTextTrait::bold);
    heading->addWidget(
        new QELSymbol("checkmark.shield", QELPalette::Role::accent, QFontMetrics(titleFont).height(), this));
    title_ = qelPlainLabel("assistantTitle", titleFont, QELPalette::Role::text, this);
    heading->addWidget(title_, 1);
    stack->addLayout(heading);

    intro_ = qelPlainLabel("assistantIntro", qelFont(QELTextStyle::body), QELPalette::Role::muted, this);
    intro_->setWordWrap(true);
    stack->addWidget(intro_);

    const char* names[] = {"displayRow", "inputRow", "soundRow"};
    for (size_t i = 0; i < rows_.size(); ++i)
        stack->addWidget(buildRow(rows_[i], names[i]));

    // One line of buttons: the check and the relaunch, then Done at the trailing edge.
    checkAgain_ = qelButton({}, "checkAgainButton", QELButtonKind::plain, true, this);
    restart_ = qelButton({}, "restartButton", QELButtonKind::prominent, true, this);
    restart_->setDefault(false);
    done_ = qelButton({}, "doneButton", QELButtonKind::plain, true, this);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(checkAgain_);
    buttons->addWidget(restart_);
    buttons->addStretch(1);
    buttons->addWidget(done_);
    stack->addLayout(buttons);

    connect(checkAgain_, &QPushButton::clicked, this, [this] { model_.recheckAccess(); });
    // A relaunch that cannot start leaves the program, and this sheet, as they are.
    connect(restart_, &QPushButton::clicked, this, [this] { model_.restartAfterPermissionChange(); });
    connect(done_, &QPushButton::clicked, this, [this] { model_.setShowingPermissionAssistant(false); });
    connect(&model, &KGConsoleModel::changed, this, &KGDisplaySenderPermissionAssistant::scheduleRefresh);
    refresh();
}

QWidget* KGDisplaySenderPermissionAssistant::buildRow(Row& row, const char* name) {
    // One column, so the wrapped texts get the height they need: the symbol heads the title line,
    // and the texts under it start where the title does.
    auto* box = new QWidget(this);
    box->setObjectName(name);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(kRowGap);
    row.granted = new QELSymbol("checkmark.circle.fill", QELPalette::Role::success, kRowSymbol, box);
    row.granted->setObjectName("grantedSymbol");
    row.missing = new QELSymbol("exclamationmark.triangle.fill", QELPalette::Role::warning, kRowSymbol, box);
    row.missing->setObjectName("missingSymbol");
    row.pending = new QELSymbol("clock", QELPalette::Role::muted, kRowSymbol, box);
    row.pending->setObjectName("pendingSymbol");
    row.title = qelPlainLabel("rowTitle", qelFont(QELTextStyle::body), QELPalette::Role::text, box);
    heading->addWidget(row.granted, 0, Qt::AlignVCenter);
    heading->addWidget(row.missing, 0, Qt::AlignVCenter);
    heading->addWidget(row.pending, 0, Qt::AlignVCenter);
    heading->addWidget(row.title, 1, Qt::AlignVCenter);
    column->addLayout(heading);
    row.state = wrappingLabel("rowState", QELTextStyle::callout, true, box);
    row.fix = wrappingLabel("rowFix", QELTextStyle::callout, false, box);
    // A command in a fix may be copied.
    row.fix->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    for (QLabel* label : {row.state, row.fix}) {
        label->setContentsMargins(kRowSymbol + kRowGap, 0, 0, 0);
        column->addWidget(label);
    }
    return box;
}

void KGDisplaySenderPermissionAssistant::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) model_.recheckAccess();
}

void KGDisplaySenderPermissionAssistant::scheduleRefresh() {
    runOnNextTurn(this, refreshPending_, [this] { refresh(); });
}

void KGDisplaySenderPermissionAssistant::refresh() {
    const KGConsoleAccess& access = model_.access();
    const KGDisplaySenderLanguage language = model_.language();
    const QELTexts texts(language);
    const auto keyed = [&](const char* key) { return texts(key, access.values); };

    setWindowTitle(texts("console.assistant.title"));
    title_->setText(texts("console.assistant.title"));
    intro_->setText(keyed(access.introKey));
    for (size_t i = 0; i < rows_.size(); ++i) {
        Row& row = rows_[i];
        const KGConsoleAccess::Row& text = access.rows[i];
        const bool fine = !text.fixKey;
        row.title->setText(keyed(text.titleKey));
        row.state->setText(keyed(text.stateKey));
        row.fix->setText(text.fixKey ? keyed(text.fixKey) : QString());
        row.fix->setVisible(text.fixKey != nullptr);
        row.granted->setVisible(fine && !text.pending);
        row.missing->setVisible(!fine);
        row.pending->setVisible(fine && text.pending);
    }
    checkAgain_->setText(qelButtonTitle(keyed("sender.permissions.check_again")));
    restart_->setText(qelButtonTitle(texts("console.assistant.restart")));
    done_->setText(qelButtonTitle(texts("console.assistant.done")));
    fitHeight();
}

void KGDisplaySenderPermissionAssistant::fitHeight() {
    // The height its texts take at its width. The size hint guesses a narrower width (gaps under
    // short rows, the last lines of long ones cut), and the layouts keep the heights of the texts
    // before until the event loop comes round: they are asked afresh.
    for (QLayout* nested : findChildren<QLayout*>())
        nested->invalidate();
    for (QWidget* child : findChildren<QWidget*>())
        child->updateGeometry();
    layout()->invalidate();
    setFixedHeight(layout()->totalHeightForWidth(kWidth));
}

} // namespace lumivane
