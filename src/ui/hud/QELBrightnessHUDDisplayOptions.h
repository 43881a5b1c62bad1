#pragma once

namespace lumivane {

// The desktop's accessibility display choices the HUD follows.
struct QELBrightnessHUDDisplayOptions {
    bool reduceMotion = false;
    bool reduceTransparency = false;
    bool increaseContrast = false;

    // GNOME's settings where the desktop offers them: animations off is reduced motion, high
    // contrast is increased contrast; GNOME has no transparency choice, so that one stays off.
    // Everything is off where no settings tool answers.
    static QELBrightnessHUDDisplayOptions fromDesktop();
};

} // namespace lumivane
