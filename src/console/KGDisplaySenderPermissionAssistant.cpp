#include "console/KGDisplaySenderPermissionAssistant.h"

#include "console/KGConsoleStyle.h"
#include "console/KGConsoleText.h"
#include "console/KGNextTurn.h"
#include "service/KGDisplaySenderService.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELSymbol.h"
#include "ui/kit/QELTextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace lumivane {

namespace {
constexpr int kRowSymbol = 18;
}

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

    rows_[0].kind = Permissions::Kind::screenRecording;
    rows_[1].kind = Permissions::Kind::accessibility;
    rows_[2].kind = Permissions::Kind::inputMonitoring;
    const char* names[] = {"screenRecordingRow", "accessibilityRow", "inputMonitoringRow"};
    for (size_t i = 0; i < rows_.size(); ++i) {
        buildRow(rows_[i], names[i]);
        stack->addWidget(rows_[i].title->parentWidget());
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    openSettings_ = qelButton({}, "openSettingsButton", QELButtonKind::plain, true, this);
    restart_ = qelButton({}, "restartButton", QELButtonKind::prominent, true, this);
    restart_->setDefault(false);
    done_ = qelButton({}, "doneButton", QELButtonKind::plain, true, this);
    buttons->addWidget(openSettings_);
    buttons->addWidget(restart_);
    buttons->addStretch(1);
    buttons->addWidget(done_);
    stack->addLayout(buttons);

    connect(openSettings_, &QPushButton::clicked, this, [this] { service_.openScreenRecordingSettings(); });
    // A relaunch that cannot start leaves the program, and this sheet, as they are.
    connect(restart_, &QPushButton::clicked, this, [this] { service_.restartAfterPermissionChange(); });
    connect(done_, &QPushButton::clicked, this, [this] { service_.setShowingPermissionAssistant(false); });
    connect(&service, &KGDisplaySenderService::changed, this,
            &KGDisplaySenderPermissionAssistant::scheduleRefresh);
    refresh();
}

void KGDisplaySenderPermissionAssistant::buildRow(Row& row, const QString& name) {
    auto* box = new QWidget(this);
    box->setObjectName(name);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    row.granted =
        new QELSymbol("checkmark.circle.fill", QELPalette::color(QELPalette::Role::success), kRowSymbol, box);
    row.granted->setObjectName("grantedSymbol");
    row.missing = new QELSymbol("exclamationmark.triangle.fill", QELPalette::color(QELPalette::Role::warning),
                                kRowSymbol, box);
    row.missing->setObjectName("missingSymbol");
    row.title = KGConsoleStyle::label("rowTitle", qelFont(QELTextStyle::body), false, box);
    row.grantedText =
        KGConsoleStyle::label("grantedText", KGConsoleStyle::font(KGConsoleStyle::Text::body), true, box);
    row.allow = qelButton({}, "allowButton", QELButtonKind::plain, false, box);
    line->addWidget(row.granted, 0, Qt::AlignVCenter);
    line->addWidget(row.missing, 0, Qt::AlignVCenter);
    line->addWidget(row.title, 0, Qt::AlignVCenter);
    line->addStretch(1);
    line->addWidget(row.grantedText, 0, Qt::AlignVCenter);
    line->addWidget(row.allow, 0, Qt::AlignVCenter);
    const Permissions::Kind kind = row.kind;
    connect(row.allow, &QPushButton::clicked, this, [this, kind] { allow(kind); });
}

void KGDisplaySenderPermissionAssistant::allow(Permissions::Kind kind) {
    Permissions::shared()->request(kind);
    // Whatever the request did: its answer may come later, and shows at the next re-check.
    service_.setPrivacyPermissionsRevision(service_.privacyPermissionsRevision() + 1);
}

void KGDisplaySenderPermissionAssistant::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        service_.setPrivacyPermissionsRevision(service_.privacyPermissionsRevision() + 1);
}

void KGDisplaySenderPermissionAssistant::scheduleRefresh() {
    runOnNextTurn(this, refreshPending_, &KGDisplaySenderPermissionAssistant::refresh);
}

void KGDisplaySenderPermissionAssistant::refresh() {
    const KGDisplaySenderLanguage language = service_.language();
    const auto pick = [language](const KGConsoleText::Choices& c) {
        return KGConsoleText::pick(c, language);
    };
    setWindowTitle(pick(KGConsoleText::kAssistantTitle));
    title_->setText(pick(KGConsoleText::kAssistantTitle));
    intro_->setText(pick(KGConsoleText::kAssistantIntro));
    const KGConsoleText::Choices* titles[] = {
        &KGConsoleText::kScreenRecording, &KGConsoleText::kAccessibility, &KGConsoleText::kInputMonitoring};
    const auto permissions = Permissions::shared();
    for (size_t i = 0; i < rows_.size(); ++i) {
        Row& row = rows_[i];
        const bool granted = permissions->granted(row.kind);
        row.title->setText(pick(*titles[i]));
        row.granted->setVisible(granted);
        row.missing->setVisible(!granted);
        row.grantedText->setText(pick(KGConsoleText::kGranted));
        row.grantedText->setVisible(granted);
        row.allow->setText(qelButtonTitle(pick(KGConsoleText::kAllow)));
        row.allow->setVisible(!granted);
    }
    openSettings_->setText(qelButtonTitle(pick(KGConsoleText::kOpenSettings)));
    restart_->setText(qelButtonTitle(pick(KGConsoleText::kRestart)));
    done_->setText(qelButtonTitle(pick(KGConsoleText::kDone)));
}

} // namespace lumivane
