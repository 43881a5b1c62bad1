#pragma once
#include "support/RawValueEnum.h"

#include <string_view>

namespace lumivane {

class UserDefaults;

// The language of the engine's and the console's texts.
enum class KGDisplaySenderLanguage { italian, english, german, french, chinese };

template <> struct EnumCases<KGDisplaySenderLanguage> {
    static constexpr std::array<std::pair<KGDisplaySenderLanguage, std::string_view>, 5> kCases{{
        {KGDisplaySenderLanguage::italian, "italian"},
        {KGDisplaySenderLanguage::english, "english"},
        {KGDisplaySenderLanguage::german, "german"},
        {KGDisplaySenderLanguage::french, "french"},
        {KGDisplaySenderLanguage::chinese, "chinese"},
    }};
};

// The two-letter code that names the language's file ("it", "en", "de", "fr", "zh").
std::string_view fileCode(KGDisplaySenderLanguage language);

namespace KGDisplaySenderLanguageStorage {

inline constexpr std::string_view kDefaultsKey = "qv.kgdisplaysender.language";

// Stores the case name.
void persist(KGDisplaySenderLanguage language, UserDefaults& defaults);
void persist(KGDisplaySenderLanguage language);
// English only when exactly "english" is stored; Chinese for anything else, including no value.
KGDisplaySenderLanguage load(const UserDefaults& defaults);
KGDisplaySenderLanguage load();

} // namespace KGDisplaySenderLanguageStorage

} // namespace lumivane
