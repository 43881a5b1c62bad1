#include "support/KGDisplaySenderLanguage.h"

#include "platform/UserDefaults.h"

namespace lumivane {

std::string_view fileCode(KGDisplaySenderLanguage language) {
    switch (language) {
    case KGDisplaySenderLanguage::italian:
        return "it";
    case KGDisplaySenderLanguage::english:
        return "en";
    case KGDisplaySenderLanguage::german:
        return "de";
    case KGDisplaySenderLanguage::french:
        return "fr";
    case KGDisplaySenderLanguage::chinese:
        return "zh";
    }
    return "en";
}

namespace KGDisplaySenderLanguageStorage {

void persist(KGDisplaySenderLanguage language, UserDefaults& defaults) {
    defaults.setString(std::string(kDefaultsKey), std::string(rawValue(language)));
}

void persist(KGDisplaySenderLanguage language) {
    persist(language, UserDefaults::standard());
}

KGDisplaySenderLanguage load(const UserDefaults& defaults) {
    const auto stored = defaults.string(std::string(kDefaultsKey));
    return stored == "english" ? KGDisplaySenderLanguage::english : KGDisplaySenderLanguage::chinese;
}

KGDisplaySenderLanguage load() {
    return load(UserDefaults::standard());
}

} // namespace KGDisplaySenderLanguageStorage
} // namespace lumivane
