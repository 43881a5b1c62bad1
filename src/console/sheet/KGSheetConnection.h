#pragma once
#include "service/KGDisplaySenderService.h"
#include "ui/kit/QELCard.h"
#include "ui/kit/QELRows.h"

#include <QComboBox>
#include <QLineEdit>

#include <string>
#include <utility>
#include <vector>

namespace lumivane {

// How the session reaches its receiver: transport, local interface, a discovered receiver and
// the address. Every control writes straight into the session and is locked while the session is
// connected or streaming. The follow-up work of a new transport or receiver watches the
// session's values, not the controls, so a change from anywhere runs it once and opening runs it
// never.
class KGSheetConnection final : public QWidget {
public:
    KGSheetConnection(KGDisplaySenderService& service, KGDisplaySenderSession& session, QWidget* parent);

    void refresh();
    // Runs the follow-up of a changed transport or receiver identity; called on each change of
    // the session.
    void react();

private:
    using Options = std::vector<std::pair<QString, QString>>; // shown text, tag
    static void fill(QComboBox& box, const Options& options, const QString& chosen);

    KGDisplaySenderService& service_;
    KGDisplaySenderSession& session_;
    QELSettingRow* transportRow_;
    QELSettingRow* interfaceRow_;
    QELSettingRow* receiverRow_;
    QELSettingRow* addressRow_;
    QComboBox* transport_;
    QComboBox* interface_;
    QComboBox* receiver_;
    QLineEdit* address_;
    KGTransportKind seenTransport_;
    std::string seenReceiverID_;
};

} // namespace lumivane
