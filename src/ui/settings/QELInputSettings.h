#pragma once
#include "model/QELStoredChoices.h"
#include "model/QELStrings.h"
#include "ui/settings/QELSettingsForm.h"

#include <functional>
#include <string>
#include <vector>

class QButtonGroup;

namespace lumivane {

class QELSenderModel;

// The Keyboard & Mouse pane: who controls whom while the receiver is a display, and the
// permissions the chosen direction still lacks, this computer's first. Rebuilt on every change of
// the model; keeps no state of its own.
class QELInputSettings final : public QELSettingsPane {
    Q_OBJECT
public:
    static constexpr int kHeight = 360;

    // One missing permission; `open` (this computer's only) opens its settings.
    struct Permission {
        // The receiver's setting by its name there; this computer's kind ("accessibility",
        // "input_monitoring"), which no one reads.
        std::string setting;
        // The row's title: the receiver's setting that is not allowed, or what on this computer
        // does not give the permission.
        std::string title;
        bool onIMac = false;
        std::function<void()> open;
        std::string identity() const { return (onIMac ? "true-" : "false-") + setting; }
    };

    QELInputSettings(QELSenderModel& model, QELStrings strings, QWidget* parent = nullptr);

    // Asks this computer's permissions afresh; the receiver's come from the first session's last
    // report, and only a report of false lists one.
    static std::vector<Permission> missingPermissions(QELSenderModel& model, const QELStrings& strings);

    void refresh();

private:
    QELSenderModel& model_;
    QELStrings strings_;
    QButtonGroup* roles_;
    QELFormSection* permissions_;
};

} // namespace lumivane
