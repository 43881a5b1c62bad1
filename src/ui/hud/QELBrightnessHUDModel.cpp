#include "ui/hud/QELBrightnessHUDModel.h"

#include <cmath>

namespace lumivane {

void QELBrightnessHUDModel::set(double level, const QString& label, bool solid, bool outlined) {
    if (level == level_ && label == label_ && solid == solid_ && outlined == outlined_) return;
    level_ = level;
    label_ = label;
    solid_ = solid;
    outlined_ = outlined;
    Q_EMIT changed();
}

int QELBrightnessHUDModel::percent() const {
    return static_cast<int>(std::round(level_ * 100));
}

} // namespace lumivane
