#include "console/KGDisplaySenderPermissionAssistant.h"

#include "console/KGConsoleStyle.h"
#include "console/KGNextTurn.h"
#include "model/QELTexts.h"
#include "service/KGDisplaySenderService.h"
#include "support/KGLocalizationStore.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELSymbol.h"
#include "ui/kit/QELTextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cstdlib>

namespace lumivane {

namespace {

constexpr int kRowSymbol = 18;
constexpr int kRowGap = 12;
using Report = DesktopAccessReport;

// What one row says: its state and, when something is missing, the fix (keys of the language files).
struct RowText {
    const char* state;
    const char* fix = nullptr;
};

RowText displayText(Report::Display display) {
    switch (display) {
    case Report::Display::readable:
        return {"sender.permissions.display.readable"};
    case Report::Display::noDisplay:
        return {"sender.permissions.display.no_display", "sender.permissions.display.no_display_fix"};
    case Report::Display::waylandWithoutX:
        return {"sender.permissions.display.wayland", "sender.permissions.display.wayland_fix"};
    case Report::Display::refused:
        return {"sender.permissions.display.refused", "sender.permissions.display.refused_fix"};
    case Report::Display::unreadable:
        return {"sender.permissions.display.unreadable", "sender.permissions.display.unreadable_fix"};
    }
    return {"sender.permissions.display.readable"};
}

RowText inputText(Report::Input input) {
    switch (input) {
    case Report::Input::accepted:
        return {"sender.permissions.input.accepted"};
    case Report::Input::xtestMissing:
        return {"sender.permissions.input.xtest_missing", "sender.permissions.input.xtest_missing_fix"};
    case Report::Input::needsDisplay:
        return {"sender.permissions.input.needs_display"};
    }
    return {"sender.permissions.input.accepted"};
}

RowText soundText(Report::Sound sound) {
    return sound == Report::Sound::reachable
               ? RowText{"sender.permissions.sound.reachable"}
               : RowText{"sender.permissions.sound.unreachable", "sender.permissions.sound.unreachable_fix"};
}

std::string userName() {
    for (const char* name : {"USER", "LOGNAME"})
        if (const char* value = std::getenv(name); value && *value) return value;
    return "$USER";
}

QLabel* wrappingLabel(const char* name, QELTextStyle style, bool secondary, QWidget* parent) {
    auto* label = KGConsoleStyle::label(name, qelFont(style), secondary, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

KGDisplaySenderPermissionAssistant::KGDisplaySenderPermissionAssistant(KGDisplaySenderService& service,
                                                                       QWidget* parent)
    : QDialog(parent, Qt::Sheet), service_(service) {
    setObjectName("permissionAssistant");
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kWidth);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    stack->setSpacing(kSpacing);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    QFont titleFont = qelFont(QELTextStyle::title2);
    titleFont.setWeight(QFont::Bold);
    heading->addWidget(new QELSymbol("checkmark.shield", QELPalette::color(QELPalette::Role::accent),
                                     QFontMetrics(titleFont).height(), this));
    title_ = KGConsoleStyle::label("assistantTitle", titleFont, false, this);
    heading->addWidget(title_, 1);
    stack->addLayout(heading);

    intro_ =
        KGConsoleStyle::label("assistantIntro", KGConsoleStyle::font(KGConsoleStyle::Text::body), true, this);
    intro_->setWordWrap(true);
    stack->addWidget(intro_);

    const char* names[] = {"displayRow", "inputRow", "soundRow"};
    for (size_t i = 0; i < rows_.size(); ++i)
        stack->addWidget(buildRow(rows_[i], names[i]));

    // Two lines of buttons: the checks, then the relaunch and Done at the trailing edge.
    openSettings_ = qelButton({}, "openSettingsButton", QELButtonKind::plain, true, this);
    checkAgain_ = qelButton({}, "checkAgainButton", QELButtonKind::plain, true, this);
    restart_ = qelButton({}, "restartButton", QELButtonKind::prominent, true, this);
    restart_->setDefault(false);
    done_ = qelButton({}, "doneButton", QELButtonKind::plain, true, this);
    auto* checks = new QHBoxLayout;
    checks->setSpacing(10);
    checks->addWidget(checkAgain_);
    checks->addWidget(openSettings_);
    checks->addStretch(1);
    stack->addLayout(checks);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(restart_);
    buttons->addStretch(1);
    buttons->addWidget(done_);
    stack->addLayout(buttons);

    connect(openSettings_, &QPushButton::clicked, this, [this] { service_.openScreenRecordingSettings(); });
    connect(checkAgain_, &QPushButton::clicked, this,
            [this] { service_.setPrivacyPermissionsRevision(service_.privacyPermissionsRevision() + 1); });
    // A relaunch that cannot start leaves the program, and this sheet, as they are.
    connect(restart_, &QPushButton::clicked, this, [this] { service_.restartAfterPermissionChange(); });
    connect(done_, &QPushButton::clicked, this, [this] { service_.setShowingPermissionAssistant(false); });
    connect(&service, &KGDisplaySenderService::changed, this,
            &KGDisplaySenderPermissionAssistant::scheduleRefresh);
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
    row.granted =
        new QELSymbol("checkmark.circle.fill", QELPalette::color(QELPalette::Role::success), kRowSymbol, box);
    row.granted->setObjectName("grantedSymbol");
    row.missing = new QELSymbol("exclamationmark.triangle.fill", QELPalette::color(QELPalette::Role::warning),
                                kRowSymbol, box);
    row.missing->setObjectName("missingSymbol");
    row.title = KGConsoleStyle::label("rowTitle", qelFont(QELTextStyle::body), false, box);
    heading->addWidget(row.granted, 0, Qt::AlignVCenter);
    heading->addWidget(row.missing, 0, Qt::AlignVCenter);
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
    if (!event->spontaneous())
        service_.setPrivacyPermissionsRevision(service_.privacyPermissionsRevision() + 1);
}

void KGDisplaySenderPermissionAssistant::scheduleRefresh() {
    runOnNextTurn(this, refreshPending_, &KGDisplaySenderPermissionAssistant::refresh);
}

void KGDisplaySenderPermissionAssistant::recheck() {
    // The checks reach the X and sound servers: asked again only when the service's counter says
    // something may have changed (the sheet shown, Check Again, the program made active).
    if (checkedRevision_ == service_.privacyPermissionsRevision()) return;
    checkedRevision_ = service_.privacyPermissionsRevision();
    report_ = DesktopAccess::shared()->check();
}

void KGDisplaySenderPermissionAssistant::refresh() {
    recheck();
    const KGDisplaySenderLanguage language = service_.language();
    const QELTexts texts(language);
    const KGLocalizationStore::Values values{
        {"display", report_.displayName.empty() ? std::string("—") : report_.displayName},
        {"user", userName()}};
    const auto keyed = [&](const char* key) { return texts(key, values); };

    setWindowTitle(texts("console.assistant.title"));
    title_->setText(texts("console.assistant.title"));
    intro_->setText(keyed("sender.permissions.intro"));
    const std::array<std::pair<const char*, RowText>, 3> rows{{
        {"sender.permissions.display.title", displayText(report_.display)},
        {"sender.permissions.input.title", inputText(report_.input)},
        {"sender.permissions.sound.title", soundText(report_.sound)},
    }};
    for (size_t i = 0; i < rows_.size(); ++i) {
        Row& row = rows_[i];
        const auto& [title, text] = rows[i];
        // A row that waits for another one is no fault of its own.
        const bool fine = !text.fix;
        row.title->setText(keyed(title));
        row.state->setText(keyed(text.state));
        row.fix->setText(text.fix ? keyed(text.fix) : QString());
        row.fix->setVisible(text.fix != nullptr);
        row.granted->setVisible(fine);
        row.missing->setVisible(!fine);
    }
    openSettings_->setText(qelButtonTitle(texts("console.assistant.open_settings")));
    checkAgain_->setText(qelButtonTitle(keyed("sender.permissions.check_again")));
    restart_->setText(qelButtonTitle(texts("console.assistant.restart")));
    done_->setText(qelButtonTitle(texts("console.assistant.done")));
}

} // namespace lumivane
