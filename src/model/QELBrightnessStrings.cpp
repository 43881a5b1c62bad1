#include "model/QELBrightnessStrings.h"

#include "model/QELDesktopWords.h"
#include "model/QELTexts.h"

namespace lumivane {

namespace {

std::string text(bool zh, std::string_view key) {
    return QELTexts::englishOrChinese(zh).utf8(key);
}

} // namespace

std::string QELBrightnessStrings::switchTitle() const {
    return text(zh, "brightness.switch_title");
}

std::string QELBrightnessStrings::switchExplanation() const {
    return text(zh, "brightness.switch_explanation");
}

std::string QELBrightnessStrings::why() const {
    return text(zh, "brightness.why");
}

std::string QELBrightnessStrings::needsPermission(bool unanswered) const {
    return text(zh, QELDesktopWords::brightnessNeedsPermission(places, unanswered));
}

std::string QELBrightnessStrings::openPermissionsButton() const {
    return text(zh, "brightness.open_permissions");
}

std::string QELBrightnessStrings::unavailable() const {
    return text(zh, "settings.brightness_keys.unavailable");
}

std::string QELBrightnessStrings::takenElsewhere() const {
    return text(zh, "settings.brightness_keys.taken_elsewhere");
}

} // namespace lumivane
