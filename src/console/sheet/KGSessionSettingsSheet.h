#pragma once
#include "service/KGDisplaySenderService.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QScrollArea;

namespace lumivane {

class KGSheetConnection;
class KGSheetDiagnostics;
class KGSheetOutput;
class QELSectionCard;

// One session's settings: a header, then the connection, output and input, and diagnostics
// sections in a fixed 720 × 620 scrolling sheet. Controls write straight into the session; there
// is nothing to save or cancel. Every change of the service or the session redraws the sheet in
// place; it closes itself when its session goes away.
class KGDisplaySenderSessionSettingsSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 620;

    KGDisplaySenderSessionSettingsSheet(KGDisplaySenderService& service, KGDisplaySenderSession& session,
                                        QWidget* parent = nullptr);

    void refresh();
    KGDisplaySenderSession* session() const { return session_.data(); }

private:
    QWidget* makeHeader();
    void sessionChanged();
    void serviceChanged();
    bool sessionListed() const;

    KGDisplaySenderService& service_;
    QPointer<KGDisplaySenderSession> session_;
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
KGDisplaySenderSessionSettingsSheet*
openSessionSettingsSheet(QWidget* parent, KGDisplaySenderService& service, KGDisplaySenderSession& session);

} // namespace lumivane
