#include "console/sheet/KGSheetDiagnostics.h"

#include "console/sheet/KGSheetTexts.h"
#include "model/KGConsoleModel.h"
#include "model/QELTexts.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELSpinner.h"
#include "ui/kit/QELStateSymbol.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumivane {

namespace {

constexpr const char* kCablePendingKey = "sender.diagnostics.cable_pending";

bool blank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
}

// The session card's label-and-value line.
QWidget* infoRow(const char* objectName, QLabel*& title, QLabel*& value, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(objectName);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    title = qelPlainLabel("infoTitle", qelFont(QELTextStyle::callout), QELPalette::Role::secondaryText, row);
    title->setMinimumWidth(120);
    title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    value = qelPlainLabel("infoValue", qelFont(QELTextStyle::callout), row);
    value->setWordWrap(true);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(title, 0, Qt::AlignTop);
    line->addWidget(value, 1);
    return row;
}

} // namespace

KGSheetDiagnostics::KGSheetDiagnostics(KGConsoleModel& model, std::string sessionID, QWidget* parent)
    : QWidget(parent), model_(model), sessionID_(std::move(sessionID)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* guided = new QHBoxLayout;
    guided->setSpacing(12);
    auto* guidedText = new QVBoxLayout;
    guidedText->setSpacing(4);
    guidedTitle_ = qelPlainLabel("guidedTitle", qelFont(QELTextStyle::headline), this);
    guidedHint_ = qelFootnote("guidedHint", this);
    guidedText->addWidget(guidedTitle_);
    guidedText->addWidget(guidedHint_);
    guided->addLayout(guidedText, 1);
    checkButton_ = qelButton({}, "checkConfiguration", QELButtonKind::prominent, false, this);
    guided->addWidget(checkButton_, 0, Qt::AlignTop);
    column->addLayout(guided);

    checks_ = new QWidget(this);
    checks_->setObjectName("checks");
    auto* checksColumn = new QVBoxLayout(checks_);
    checksColumn->setContentsMargins(0, 0, 0, 0);
    checksColumn->setSpacing(12);
    checksColumn->addWidget(qelDivider(checks_));
    checkRows_ = new QVBoxLayout;
    checkRows_->setSpacing(10);
    checksColumn->addLayout(checkRows_);
    column->addWidget(checks_);
    column->addWidget(qelDivider(this));

    auto* cable = new QHBoxLayout;
    cable->setSpacing(12);
    cableButton_ = new QPushButton(this);
    cableButton_->setObjectName("cableTest");
    auto* cableInside = new QHBoxLayout(cableButton_);
    cableInside->setContentsMargins(12, 4, 12, 4);
    cableInside->setSpacing(6);
    cableSpinner_ = new QELSpinner(cableButton_);
    cableLabel_ = qelPlainLabel("cableTestTitle", qelFont(QELTextStyle::body), cableButton_);
    cableLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    cableInside->addWidget(cableSpinner_);
    cableInside->addWidget(cableLabel_);
    cable->addWidget(cableButton_);
    cableRate_ = qelPlainLabel("cableRate", qelFont(QELTextStyle::figure), this);
    cable->addWidget(cableRate_);
    cable->addStretch(1);
    restartButton_ = qelButton({}, "restartCapture", QELButtonKind::plain, false, this);
    cable->addWidget(restartButton_);
    column->addLayout(cable);
    column->addWidget(qelDivider(this));

    detailsToggle_ = new QToolButton(this);
    detailsToggle_->setObjectName("detailsToggle");
    detailsToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    detailsToggle_->setAutoRaise(true);
    applyTextStyle(*detailsToggle_, QELTextStyle::headline);
    column->addWidget(detailsToggle_, 0, Qt::AlignLeft);
    details_ = new QWidget(this);
    details_->setObjectName("details");
    auto* detailsColumn = new QVBoxLayout(details_);
    detailsColumn->setContentsMargins(0, 8, 0, 0);
    detailsColumn->setSpacing(8);
    detailsColumn->addWidget(infoRow("captureLine", captureTitle_, captureValue_, details_));
    detailsColumn->addWidget(infoRow("stateLine", stateTitle_, stateValue_, details_));
    permissionsLine_ = infoRow("inputPermissionsLine", permissionsTitle_, permissionsValue_, details_);
    detailsColumn->addWidget(permissionsLine_);
    column->addWidget(details_);

    connect(checkButton_, &QPushButton::clicked, this, [this] { runChecks(); });
    connect(cableButton_, &QPushButton::clicked, this, [this] { model_.startCableTest(sessionID_); });
    connect(restartButton_, &QPushButton::clicked, this, [this] { model_.restartCapture(sessionID_); });
    connect(detailsToggle_, &QToolButton::clicked, this, [this] {
        showingDetails_ = !showingDetails_;
        redraw();
    });
    redraw();
}

void KGSheetDiagnostics::redraw() {
    if (const auto settings = model_.sessionSettings(sessionID_)) refresh(*settings);
}

QString KGSheetDiagnostics::cableRateText(std::optional<double> result, KGDisplaySenderLanguage language) {
    if (!result) return QELTexts(language)("sender.cable_test.none");
    return QString::asprintf("%.2f Gbit/s", *result);
}

QString KGSheetDiagnostics::consoleDetail(const KGConsoleCheck& check, KGDisplaySenderLanguage language) {
    if (check.detailKey == kCablePendingKey) {
        const QString own = KGSheetTexts::cablePendingDetail(language);
        if (!own.isEmpty()) return own;
    }
    return QELTexts(language)(check.detailKey, check.values);
}

QString KGSheetDiagnostics::inputPermissionsReadout(bool listen, bool trusted,
                                                    std::optional<bool> receiverAccessibility,
                                                    std::optional<bool> receiverInputMonitoring) {
    const auto flag = [](std::optional<bool> value) { return !value ? "?" : *value ? "true" : "false"; };
    return QString("listen=%1 trusted=%2 receiver accessibility=%3 receiver input-monitoring=%4")
        .arg(listen ? "true" : "false", trusted ? "true" : "false", flag(receiverAccessibility),
             flag(receiverInputMonitoring));
}

void KGSheetDiagnostics::runChecks() {
    // Each press replaces the list with a fresh computation; nothing refreshes it on its own.
    rowsLanguage_.reset();
    model_.runConfigurationChecks(sessionID_);
    redraw();
}

void KGSheetDiagnostics::rebuildCheckRows(const KGConsoleSessionSettings& settings) {
    while (QLayoutItem* item = checkRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto language = model_.language();
    for (const auto& check : settings.checks) {
        auto* row = new QWidget(checks_);
        row->setObjectName("check");
        row->setProperty("checkID", QString::fromStdString(check.id));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        const auto kind = check.state == KGConsoleCheck::State::passed      ? QELStateSymbol::Kind::passed
                          : check.state == KGConsoleCheck::State::attention ? QELStateSymbol::Kind::attention
                                                                            : QELStateSymbol::Kind::pending;
        line->addWidget(new QELStateSymbol(kind, row), 0, Qt::AlignTop);
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        // Titles are looked up without values: a placeholder in one shows as it stands.
        QLabel* title =
            qelPlainLabel("checkTitle", qelFont(QELTextStyle::callout, QELTextTrait::semibold), row);
        title->setText(QELTexts(language)(check.titleKey));
        QLabel* detail = qelFootnote("checkDetail", row);
        detail->setText(consoleDetail(check, language));
        text->addWidget(title);
        text->addWidget(detail);
        line->addLayout(text, 1);
        if (check.opensPermissions) {
            // The detail says the Permissions window says why: the row opens it.
            auto* open = qelButton(qelButtonTitle(QELTexts(language)("sender.diagnostics.open_permissions")),
                                   "openPermissions", QELButtonKind::plain, false, row);
            connect(open, &QPushButton::clicked, this,
                    [this, id = check.id] { model_.openPermissionsFor(id); });
            line->addWidget(open, 0, Qt::AlignTop);
        }
        checkRows_->addWidget(row);
    }
    rowsLanguage_ = language;
}

void KGSheetDiagnostics::refresh(const KGConsoleSessionSettings& settings) {
    const auto language = model_.language();
    guidedTitle_->setText(QELTexts(language)("sender.diagnostics.guided_title"));
    guidedHint_->setText(QELTexts(language)("sender.diagnostics.guided_hint"));
    checkButton_->setText(qelButtonTitle(QELTexts(language)("sender.diagnostics.check_configuration")));
    if (rowsLanguage_ != language) rebuildCheckRows(settings);
    checks_->setVisible(!settings.checks.empty());

    const bool testing = settings.cableTesting;
    cableSpinner_->setVisible(testing);
    cableLabel_->setText(
        QELTexts(language)(testing ? "sender.cable_test.testing" : "sender.cable_test.button"));
    cableButton_->setMinimumSize(cableButton_->layout()->sizeHint());
    cableButton_->setEnabled(!settings.connected && !settings.streaming && !testing &&
                             !blank(settings.receiverIP) && !settings.localInterfaceIP.empty());
    const auto result = settings.cableResult;
    cableRate_->setText(cableRateText(result, language));
    QELPalette::paintText(*cableRate_, result ? QELPalette::Role::text : QELPalette::Role::secondaryText);
    restartButton_->setText(qelButtonTitle(QELTexts(language)("sender.button.restart_capture")));
    restartButton_->setEnabled(settings.captureRestartable);

    detailsToggle_->setText(KGSheetTexts::detailsLabel(language));
    detailsToggle_->setArrowType(showingDetails_ ? Qt::DownArrow : Qt::RightArrow);
    details_->setVisible(showingDetails_);
    if (!showingDetails_) return;
    captureTitle_->setText(QELTexts(language)("sender.label.capture"));
    captureValue_->setText(QString::fromStdString(settings.captureDisplay));
    stateTitle_->setText(QELTexts(language)("sender.label.state"));
    stateValue_->setText(QString::fromStdString(settings.displayState));
    const bool input = settings.keyboardSharing;
    permissionsLine_->setVisible(input);
    if (!input) return;
    permissionsTitle_->setText(KGSheetTexts::inputPermissionsTitle(language));
    permissionsValue_->setText(
        inputPermissionsReadout(model_.inputMonitoringGranted(), model_.accessibilityGranted(),
                                settings.receiverAccessibility, settings.receiverInputMonitoring));
}

} // namespace lumivane
