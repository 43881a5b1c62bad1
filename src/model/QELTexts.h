#pragma once
#include "support/KGDisplaySenderLanguage.h"
#include "support/KGLocalizationStore.h"

#include <QString>

#include <string>
#include <string_view>

namespace lumivane {

// The one lookup of the texts a person reads, bound to a language: every window, menu and card asks
// it for a key of the language files. Two lookups in two languages can live side by side, so a
// snapshot run draws English and Chinese in one process and a language switch retitles at once.
class QELTexts {
public:
    explicit QELTexts(KGDisplaySenderLanguage language,
                      KGLocalizationStore& store = KGLocalizationStore::shared())
        : language_(language), store_(&store) {}

    // The app's windows speak English or Simplified Chinese.
    static QELTexts englishOrChinese(bool chinese) {
        return QELTexts(chinese ? KGDisplaySenderLanguage::chinese : KGDisplaySenderLanguage::english);
    }

    KGDisplaySenderLanguage language() const { return language_; }
    bool chinese() const { return language_ == KGDisplaySenderLanguage::chinese; }

    // The text for `key`, its "%{name}" placeholders filled from `values`.
    QString operator()(std::string_view key, const KGLocalizationStore::Values& values = {}) const {
        return QString::fromStdString(utf8(key, values));
    }
    std::string utf8(std::string_view key, const KGLocalizationStore::Values& values = {}) const {
        return store_->string(key, language_, values);
    }

private:
    KGDisplaySenderLanguage language_;
    KGLocalizationStore* store_;
};

} // namespace lumivane
