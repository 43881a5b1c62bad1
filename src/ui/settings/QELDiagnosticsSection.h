#pragma once
#include "model/QELSenderModel.h"
#include "model/QELStrings.h"
#include "ui/settings/QELSettingsForm.h"

#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QMessageBox>

namespace lumivane {

class QELFileRevealer;
class QELReportSaveDialog;

// Diagnostics of the Advanced pane: the setup check with one row per result, and Save Report….
// The pane decides when the check runs; this section shows its rows and saves the report.
class QELDiagnosticsSection final : public QELFormSection {
    Q_OBJECT
public:
    static constexpr const char* kReportName = "Lumivane report.txt";

    // Where the report is asked for and shown; absent members mean a file dialog and the
    // desktop's file manager.
    struct Report {
        std::shared_ptr<QELReportSaveDialog> dialog;
        std::shared_ptr<QELFileRevealer> revealer;
    };

    QELDiagnosticsSection(QELSenderModel& model, QELStrings strings, Report report,
                          QWidget* parent = nullptr);

    void showChecks(const std::vector<QELSenderModel::Check>& checks);
    const std::vector<QELSenderModel::Check>& checks() const { return checks_; }
    void saveReport();
    // The warning of a report that could not be written, while it shows.
    QMessageBox* saveFailure() const { return saveFailure_; }

Q_SIGNALS:
    void checkRequested();
    // The save ended: the file written, or absent when writing failed.
    void reportSaved(std::optional<std::filesystem::path> saved);

private:
    void warnNotSaved(const std::filesystem::path& tried);

    QELSenderModel& model_;
    QELStrings strings_;
    Report report_;
    std::vector<QELSenderModel::Check> checks_;
    QPointer<QMessageBox> saveFailure_;
};

} // namespace lumivane
