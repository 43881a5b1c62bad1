#pragma once
#include "link/QELPairedReceiver.h"
#include "model/QELStrings.h"
#include "ui/settings/QELSettingsForm.h"

#include <QPointer>

#include <optional>

#include <QMessageBox>

namespace lumivane {

class QELSenderModel;

// The paired receivers, newest first, each with Forget behind a confirmation; the note of a
// refused forget under them. Receiver names are shown as plain text.
class QELPairedReceiversSection final : public QELFormSection {
    Q_OBJECT
public:
    QELPairedReceiversSection(QELSenderModel& model, QELStrings strings, QWidget* parent = nullptr);

    // The receiver whose removal awaits confirmation.
    const std::optional<QELPairedReceiver>& forgetting() const { return forgetting_; }
    QMessageBox* confirmation() const { return confirmation_; }
    void refresh();

private:
    void askToForget(const QELPairedReceiver& paired);

    QELSenderModel& model_;
    QELStrings strings_;
    std::optional<QELPairedReceiver> forgetting_;
    QPointer<QMessageBox> confirmation_;
    std::vector<QELPairedReceiver> shown_;
    std::optional<std::string> shownFailure_;
    bool built_ = false;
};

} // namespace lumivane
