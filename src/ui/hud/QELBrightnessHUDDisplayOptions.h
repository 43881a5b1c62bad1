#pragma once
#include <memory>

namespace lumivane {

// The desktop's accessibility display choices the HUD follows.
struct QELBrightnessHUDDisplayOptions {
    bool reduceMotion = false;
    bool reduceTransparency = false;
    bool increaseContrast = false;
};

// GNOME's settings where the desktop offers them, read through its settings tool without waiting
// for it (a key press shows the HUD at once): animations off is reduced motion, high contrast is
// increased contrast; GNOME has no transparency choice, so that one stays off. Everything is off
// until the tool has answered, and where none answers. Main thread.
class QELBrightnessHUDDesktopOptions {
public:
    // Asks at once, so that the first showing usually has the answer.
    QELBrightnessHUDDesktopOptions();
    ~QELBrightnessHUDDesktopOptions();
    QELBrightnessHUDDesktopOptions(const QELBrightnessHUDDesktopOptions&) = delete;
    QELBrightnessHUDDesktopOptions& operator=(const QELBrightnessHUDDesktopOptions&) = delete;

    // The last answer; asks again unless a question is still out, for a choice changed meanwhile.
    QELBrightnessHUDDisplayOptions current();

    struct Questions;

private:
    std::shared_ptr<Questions> questions_;
};

} // namespace lumivane
