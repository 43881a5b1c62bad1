#pragma once
#include <QDialog>

#include <string>

class QLabel;
class QPushButton;
class QScrollArea;

namespace lumivane {

class KGConsoleModel;
class KGSheetConnection;
class KGSheetDiagnostics;
class KGSheetOutput;
class QELSectionCard;

// One session's settings: a header, then the connection, output and input, and diagnostics
// sections in a fixed 720 × 620 scrolling sheet. Controls write through the model straight into
// the session; there is nothing to save or cancel. Every change of the model redraws the sheet in
// place; it closes itself when its session goes away. While it is up the model follows up the
// session's new transport or receiver.
class KGDisplaySenderSessionSettingsSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 620;

    KGDisplaySenderSessionSettingsSheet(KGConsoleModel& model, std::string sessionID,
                                        QWidget* parent = nullptr);
    ~KGDisplaySenderSessionSettingsSheet() override;

    void refresh();
    const std::string& sessionID() const { return sessionID_; }

private:
    QWidget* makeHeader();

    KGConsoleModel& model_;
    std::string sessionID_;
    QScrollArea* scroll_;
    QLabel* title_;
    QLabel* subtitle_;
    QPushButton* done_;
    QELSectionCard* connectionSection_;
    QELSectionCard* outputSection_;
    QELSectionCard* diagnosticsSection_;
    KGSheetConnection* connection_;
    KGSheetOutput* output_;
    KGSheetDiagnostics* diagnostics_;
};

// Opens the sheet window-modal over `parent` (the console) and returns it; it deletes itself
// when closed.
KGDisplaySenderSessionSettingsSheet* openSessionSettingsSheet(QWidget* parent, KGConsoleModel& model,
                                                              const std::string& sessionID);

} // namespace lumivane
