#pragma once
#include "model/QELPhase.h"
#include "model/QELSenderModel.h"
#include "model/QELStrings.h"
#include "ui/settings/QELDiagnosticsSection.h"
#include "ui/settings/QELSettingsForm.h"

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;

namespace lumivane {

class QELPairedReceiversSection;
class QELSettingsNavigation;

// The Advanced pane: paired receivers, the unencrypted allowance, the network link and its path,
// the receiver's rendering and pointer size, the setup check, the support report and the full
// console. It keeps only the last check's rows and whether a check has run; after the first run
// every phase change and every new showing of the pane computes the rows again.
class QELAdvancedSettings final : public QELSettingsPane {
    Q_OBJECT
public:
    static constexpr int kHeight = 640;

    struct Actions {
        std::function<void()> openConsole;
        QELDiagnosticsSection::Report report;
    };

    QELAdvancedSettings(QELSenderModel& model, QELStrings strings, QELSettingsNavigation& navigation,
                        Actions actions, QWidget* parent = nullptr);

    // The setup check: consumes the navigation's request, then computes the rows.
    void runCheck();
    bool checking() const { return checking_; }
    const std::vector<QELSenderModel::Check>& checks() const;
    QELPairedReceiversSection& paired() const { return *paired_; }
    QELDiagnosticsSection& diagnostics() const { return *diagnostics_; }

    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::vector<QELSenderModel::Check> computeChecks() const;
    void modelChanged();

    QELSenderModel& model_;
    QELStrings strings_;
    QELSettingsNavigation& navigation_;
    Actions actions_;
    bool checking_ = false;
    QELPhase seenPhase_;
    QELPairedReceiversSection* paired_;
    QELDiagnosticsSection* diagnostics_;
    QCheckBox* allowUnencrypted_;
    QCheckBox* networkLink_;
    QWidget* connectOverRow_;
    QComboBox* connectOver_;
    QComboBox* rendering_;
    QCheckBox* largerPointer_;
};

} // namespace lumivane
