#include "ui/settings/QELReportFileDialog.h"

#include "model/QELTexts.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace lumivane {

QELReportFileDialog::QELReportFileDialog(bool zh, QWidget* parent) : QFileDialog(parent) {
    setObjectName("reportFileDialog");
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setNameFilter(QELTexts::englishOrChinese(zh)("settings.report.name_filter"));
    setDefaultSuffix("txt");
    // The documents folder where there is one (a fresh account may have none), else the home
    // folder; never the folder the program was started in.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    setDirectory(!documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath());
}

std::optional<std::filesystem::path> QELReportFileDialog::chooseLocation(const std::string& suggestedName) {
    // The caller asks for an answer now: this one dialog is modal.
    selectFile(QString::fromStdString(suggestedName));
    raise();
    activateWindow();
    if (exec() != QDialog::Accepted || selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(selectedFiles().front().toStdString());
}

} // namespace lumivane
