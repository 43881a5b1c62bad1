#pragma once
#include "model/QELBrightnessStrings.h"
#include "model/QELDesktopPlaces.h"
#include "support/KGDisplaySenderLanguage.h"

#include <QWidget>

#include <string>

class QCheckBox;
class QLabel;
class QPushButton;

namespace lumivane {

class QELBrightness;

// The settings row of the brightness keys: the switch with its explanation and, while the choice
// waits for the permission, why it is needed, in the words of this desktop (`places`), and a way to
// the Permissions window. Where the keys cannot reach the receiver (this desktop lets no program
// take keys, or another program holds them) it says so, and the switch shows off and is disabled
// where it could never work.
class QELBrightnessKeysSetting : public QWidget {
    Q_OBJECT
public:
    QELBrightnessKeysSetting(QELBrightness& brightness, KGDisplaySenderLanguage language,
                             const QELDesktopPlaces& places, QWidget* parent = nullptr);

private:
    void refresh();

    QELBrightness& brightness_;
    QCheckBox* keysSwitch_ = nullptr;
    QWidget* permissionRows_ = nullptr;
    QLabel* reason_ = nullptr;
    QLabel* needsPermission_ = nullptr;
    QELBrightnessStrings texts_;
    std::string unavailable_;
    std::string takenElsewhere_;
};

} // namespace lumivane
