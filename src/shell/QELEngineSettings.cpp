#include "shell/QELEngineSettings.h"

#include "service/KGDisplaySenderService.h"
#include "support/KGDisplaySenderLanguage.h"

namespace lumivane {

void alignEngineSettings(KGDisplaySenderService& service, const UserDefaults& defaults) {
    const auto target = KGDisplaySenderLanguageStorage::load(defaults) == KGDisplaySenderLanguage::english
                            ? KGDisplaySenderLanguage::english
                            : KGDisplaySenderLanguage::chinese;
    if (service.language() != target) service.setLanguage(target);
    if (!service.preventDisplaySleep()) service.setPreventDisplaySleep(true);
}

} // namespace lumivane
