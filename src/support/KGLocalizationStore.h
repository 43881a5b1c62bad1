#pragma once
#include "support/KGDisplaySenderLanguage.h"

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace lumivane {

// The engine's texts, one JSON file of key → text per language, loaded once per language on first
// use and kept for the life of the process. A key missing in the language falls back to English,
// then to "[[key]]"; "%{name}" placeholders are then filled from the given values.
class KGLocalizationStore final {
public:
    using Values = std::map<std::string, std::string>;
    using Table = std::unordered_map<std::string, std::string>;
    // The ordered list of files to try for a file code.
    using CandidateList = std::function<std::vector<std::filesystem::path>(std::string_view code)>;

    static KGLocalizationStore& shared();
    // A candidate file larger than this is passed over.
    static constexpr size_t kMaxLanguageFileBytes = 4 << 20;

    // A store that looks where `candidates` says; the shared store uses defaultCandidates.
    explicit KGLocalizationStore(CandidateList candidates);

    // Values that are viewed rather than copied in, for texts that may be large (a receiver's name).
    using ValueViews = std::map<std::string, std::string_view, std::less<>>;

    std::string string(std::string_view key, KGDisplaySenderLanguage language, const Values& values = {});
    std::string stringWithViews(std::string_view key, KGDisplaySenderLanguage language,
                                const ValueViews& values);

    // Beside the executable (top and "languages/"), the installation's share folder relative to
    // the executable and at the configured prefix, and in development builds the source tree.
    static std::vector<std::filesystem::path> defaultCandidates(std::string_view code);
    // The folder holding the running executable.
    static std::filesystem::path executableDirectory();
    // A language file's contents: an object whose values are all strings, else absent.
    static std::optional<Table> parseTable(std::string_view json);

private:
    // Tests point the shared store at language files of their own through it
    // (tests/testing/SharedTexts.h); the program never does.
    friend struct KGLocalizationStoreTestAccess;

    const Table& dictionary(KGDisplaySenderLanguage language);
    // The text for `key` before its placeholders are filled.
    std::string unfilled(std::string_view key, KGDisplaySenderLanguage language);

    CandidateList candidates_;
    mutable std::mutex lock_;
    std::unordered_map<std::string, Table> cache_;
};

// Replaces each "%{name}" of `text` whose name is in `values`, in one pass over the text: a value
// that itself holds a placeholder is inserted as it is.
// The result is allocated once, at its final size.
std::string fillPlaceholders(std::string_view text, const KGLocalizationStore::Values& values);
std::string fillPlaceholderViews(std::string_view text, const KGLocalizationStore::ValueViews& values);

} // namespace lumivane
