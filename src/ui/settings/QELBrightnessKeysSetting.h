#pragma once
#include "model/QELDesktopPlaces.h"
#include "support/KGDisplaySenderLanguage.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace lumivane {

class QELBrightness;

// The settings row of the brightness keys: the switch with its explanation and, while the choice
// waits for the permission, why it is needed, in the words of this desktop (`places`), and a way to
// the Permissions window.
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
};

} // namespace lumivane
