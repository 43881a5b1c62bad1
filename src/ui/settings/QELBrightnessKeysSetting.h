#pragma once
#include "support/KGDisplaySenderLanguage.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace lumivane {

class QELBrightness;

// The settings row of the brightness keys: the switch with its explanation and, while the choice
// waits for the permission, why it is needed and a way to the settings.
class QELBrightnessKeysSetting : public QWidget {
    Q_OBJECT
public:
    QELBrightnessKeysSetting(QELBrightness& brightness, KGDisplaySenderLanguage language,
                             QWidget* parent = nullptr);

private:
    void refresh();

    QELBrightness& brightness_;
    QCheckBox* keysSwitch_ = nullptr;
    QWidget* permissionRows_ = nullptr;
};

} // namespace lumivane
