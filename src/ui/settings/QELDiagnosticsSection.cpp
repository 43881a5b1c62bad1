#include "ui/settings/QELDiagnosticsSection.h"

#include "support/QELLogExport.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELRows.h"
#include "ui/kit/QELSymbol.h"
#include "ui/settings/QELReportFileDialog.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>

namespace lumivane {

namespace {

// The state mark of a check row: passed, needs attention, or checked once connected.
QWidget* checkMark(const std::optional<bool>& passed, const QELStrings& s) {
    QELSymbol* mark = nullptr;
    if (passed == true) {
        mark = new QELSymbol("checkmark.circle.fill", QELPalette::Role::success, 16);
        mark->setAccessibleName(s.texts()("settings.diagnostics.passed"));
    } else if (passed == false) {
        mark = new QELSymbol("exclamationmark.circle.fill", QELPalette::Role::warning, 16);
        mark->setAccessibleName(s.texts()("settings.diagnostics.needs_attention"));
    } else {
        mark = new QELSymbol("clock", QELPalette::Role::muted, 16);
        mark->setAccessibleName(s.texts()("settings.diagnostics.checked_after_connecting"));
    }
    mark->setObjectName("checkMark");
    mark->setToolTip(mark->accessibleName().toHtmlEscaped());
    return mark;
}

// Passes the person's choice on and keeps it, so a failed write can name the file it meant.
class RememberingDialog final : public QELReportSaveDialog {
public:
    RememberingDialog(QELReportSaveDialog& inner, std::shared_ptr<std::filesystem::path> chosen)
        : inner_(inner), chosen_(std::move(chosen)) {}
    std::optional<std::filesystem::path> chooseLocation(const std::string& suggestedName) override {
        auto location = inner_.chooseLocation(suggestedName);
        if (location) *chosen_ = *location;
        return location;
    }

private:
    QELReportSaveDialog& inner_;
    std::shared_ptr<std::filesystem::path> chosen_;
};

} // namespace

QELDiagnosticsSection::QELDiagnosticsSection(QELSenderModel& model, QELStrings strings, Report report,
                                             QWidget* parent)
    : QELFormSection(strings.texts()("settings.diagnostics.title"), parent), model_(model), strings_(strings),
      report_(std::move(report)) {
    setObjectName("diagnostics");
    auto* check = qelButton(strings.texts()("settings.diagnostics.check_setup"), "checkSetup",
                            QELButtonKind::plain, false);
    connect(check, &QPushButton::clicked, this, &QELDiagnosticsSection::checkRequested);
    addRow(qelFormRow(strings.texts()("settings.diagnostics.computer_link_permissions"), {}, check));
    auto* save = qelButton(strings.texts()("settings.diagnostics.save_report"), "saveReport",
                           QELButtonKind::plain, false);
    connect(save, &QPushButton::clicked, this, &QELDiagnosticsSection::saveReport);
    addRow(qelFormRow(strings.texts()("settings.diagnostics.report_support"),
                      strings.texts()("settings.diagnostics.text_file_versions_settings_last"), save));
}

void QELDiagnosticsSection::showChecks(const std::vector<QELSenderModel::Check>& checks) {
    // The check rows stand between the check's own row and the report's.
    removeRows(1, static_cast<int>(checks_.size()));
    checks_ = checks;
    int at = 1;
    for (const auto& c : checks_) {
        QWidget* control = checkMark(c.passed, strings_);
        if (c.opensPermissions) {
            // The detail says the Permissions window says why: the row opens it.
            auto* both = new QWidget;
            auto* line = new QHBoxLayout(both);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(8);
            auto* open = qelButton(strings_.texts()("settings.diagnostics.open_permissions"),
                                   "openPermissions", QELButtonKind::plain, false);
            connect(open, &QPushButton::clicked, this, [this, id = c.id] { model_.openPermissionsFor(id); });
            line->addWidget(open, 0, Qt::AlignVCenter);
            line->addWidget(control, 0, Qt::AlignVCenter);
            control = both;
        }
        QWidget* row = qelFormRow(qelText(c.title), qelText(c.detail), control);
        row->setObjectName(QString::fromStdString("check-" + c.id));
        insertRow(at++, row);
    }
}

void QELDiagnosticsSection::saveReport() {
    if (!report_.revealer) report_.revealer = std::make_shared<DesktopFileRevealer>();
    // The file dialog lives for this one question, over this window.
    std::optional<QELReportFileDialog> fileDialog;
    if (!report_.dialog) fileDialog.emplace(strings_.zh, window());
    auto chosen = std::make_shared<std::filesystem::path>();
    RememberingDialog dialog(
        report_.dialog ? *report_.dialog : static_cast<QELReportSaveDialog&>(*fileDialog), chosen);
    QPointer<QELDiagnosticsSection> self(this);
    QELLogExport::save(model_.diagnosticReportHeader(), kReportName, dialog, report_.revealer,
                       [self, chosen](std::optional<std::filesystem::path> saved) {
                           if (!self) return;
                           if (!saved) self->warnNotSaved(*chosen);
                           Q_EMIT self->reportSaved(saved);
                       });
}

void QELDiagnosticsSection::warnNotSaved(const std::filesystem::path& tried) {
    if (saveFailure_) saveFailure_->close();
    auto* box = new QMessageBox(window());
    box->setObjectName("reportNotSaved");
    box->setWindowTitle(strings_.texts()("settings.diagnostics.report_support"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    const std::string path = tried.string();
    box->setText(strings_.texts()("settings.diagnostics.report_not_saved", {{"path", path}}));
    box->setInformativeText(strings_.texts()("settings.diagnostics.choose_another_folder_try_again"));
    box->addButton(QMessageBox::Ok)->setObjectName("ok");
    saveFailure_ = box;
    box->open();
}

} // namespace lumivane
