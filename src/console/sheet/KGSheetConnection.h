#pragma once
#include "ui/kit/QELCard.h"
#include "ui/kit/QELRows.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <string>
#include <utility>
#include <vector>

namespace lumivane {

class KGConsoleModel;
struct KGConsoleSessionSettings;

// How the session reaches its receiver: transport, local interface, a discovered receiver and
// the address. Every control writes through the model straight into the session and is locked
// while the session is connected or streaming. An edit that would make the address longer than
// any address, and no shorter than it was, is not taken: the field keeps what it had and says why.
// The follow-up work of a new transport or receiver is the model's: it watches the session's
// values, not the controls.
class KGSheetConnection final : public QWidget {
public:
    KGSheetConnection(KGConsoleModel& model, std::string sessionID, QWidget* parent);

    void refresh(const KGConsoleSessionSettings& settings);

private:
    using Options = std::vector<std::pair<QString, QString>>; // shown text, tag
    static void fill(QComboBox& box, const Options& options, const QString& chosen);

    KGConsoleModel& model_;
    std::string sessionID_;
    QELSettingRow* transportRow_;
    QELSettingRow* interfaceRow_;
    QELSettingRow* receiverRow_;
    QELSettingRow* addressRow_;
    QComboBox* transport_;
    QComboBox* interface_;
    QComboBox* receiver_;
    QLineEdit* address_;
    // Says why an edit past the longest address was not taken; hidden otherwise.
    QLabel* addressRefused_;
    // The address as the field last showed it taken, to go back to.
    QString takenAddress_;
};

} // namespace lumivane
