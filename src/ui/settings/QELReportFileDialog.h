#pragma once
#include "support/QELReportDestination.h"

#include <QFileDialog>

namespace lumivane {

// Where the support report goes: a save dialog for plain-text files with the suggested name filled
// in, in the person's documents folder, or the home folder where there is none.
class QELReportFileDialog final : public QFileDialog, public QELReportSaveDialog {
    Q_OBJECT
public:
    QELReportFileDialog(bool zh, QWidget* parent = nullptr);
    std::optional<std::filesystem::path> chooseLocation(const std::string& suggestedName) override;
};

} // namespace lumivane
