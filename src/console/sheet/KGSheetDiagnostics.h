#pragma once
#include "support/KGDisplaySenderLanguage.h"
#include "ui/kit/QELLabels.h"

#include <optional>
#include <string>

class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace lumivane {

class KGConsoleModel;
class QELSpinner;
struct KGConsoleCheck;
struct KGConsoleSessionSettings;

// The setup check row by row, the cable test with its rate, the capture restart, and a details
// group with the capture and display-state lines and the input permission readout. The check
// list (the model's while the sheet watches its session) and the details' state live only as long
// as the sheet.
class KGSheetDiagnostics final : public QWidget {
public:
    KGSheetDiagnostics(KGConsoleModel& model, std::string sessionID, QWidget* parent);
    void refresh(const KGConsoleSessionSettings& settings);

    // "x.xx Gbit/s", or the no-result text.
    static QString cableRateText(std::optional<double> result, KGDisplaySenderLanguage language);
    // The check's detail in the console language (the pending cable row speaks for itself in
    // English and Chinese).
    static QString consoleDetail(const KGConsoleCheck& check, KGDisplaySenderLanguage language);
    // "listen=… trusted=… receiver accessibility=… receiver input-monitoring=…"
    static QString inputPermissionsReadout(bool listen, bool trusted,
                                           std::optional<bool> receiverAccessibility,
                                           std::optional<bool> receiverInputMonitoring);

private:
    void runChecks();
    void rebuildCheckRows(const KGConsoleSessionSettings& settings);
    void redraw();

    KGConsoleModel& model_;
    std::string sessionID_;
    bool showingDetails_ = false;
    // What the rows were drawn from, so a redraw of the sheet rebuilds them only when needed.
    std::optional<KGDisplaySenderLanguage> rowsLanguage_;

    QLabel* guidedTitle_;
    QLabel* guidedHint_;
    QPushButton* checkButton_;
    QWidget* checks_;
    QVBoxLayout* checkRows_;
    QPushButton* cableButton_;
    QELSpinner* cableSpinner_;
    QLabel* cableLabel_;
    QLabel* cableRate_;
    QPushButton* restartButton_;
    QToolButton* detailsToggle_;
    QWidget* details_;
    QLabel* captureTitle_;
    QLabel* captureValue_;
    QLabel* stateTitle_;
    QLabel* stateValue_;
    QWidget* permissionsLine_;
    QLabel* permissionsTitle_;
    QLabel* permissionsValue_;
};

} // namespace lumivane
