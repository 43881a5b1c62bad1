#pragma once
#include "model/QELStrings.h"
#include "ui/settings/QELSettingsForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace lumivane {

class QELBrightness;
class QELSenderModel;

// The General pane: the language, opening at login, connecting by itself, the brightness keys,
// the shortcuts and, at the bottom, the only-receiver checklist. Every control writes through the
// model or its service and shows what they say afterwards.
class QELGeneralSettings final : public QELSettingsPane {
    Q_OBJECT
public:
    static constexpr int kHeight = 620;
    // `brightness` is the brightness-keys feature (none: its row is left out, as in a picture
    // without a service); `onlyIMacExpanded` is the checklist's first state.
    QELGeneralSettings(QELSenderModel& model, QELStrings strings, QELBrightness* brightness,
                       bool onlyIMacExpanded, QWidget* parent = nullptr);

    bool dailyChecks() const;
    void refresh();

private:
    void chooseLanguage(int index);

    QELSenderModel& model_;
    QELStrings strings_;
    QComboBox* language_;
    QCheckBox* openAtLogin_;
    QLabel* installHint_;
    QPushButton* approval_;
    QCheckBox* autoConnect_;
};

} // namespace lumivane
