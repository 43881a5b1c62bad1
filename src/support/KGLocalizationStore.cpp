#include "support/KGLocalizationStore.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <nlohmann/json.hpp>

namespace lumivane {

KGLocalizationStore& KGLocalizationStore::shared() {
    // Never destroyed: lookups may come from threads that outlive static destruction.
    static auto* store = new KGLocalizationStore(&KGLocalizationStore::defaultCandidates);
    return *store;
}

KGLocalizationStore::KGLocalizationStore(CandidateList candidates) : candidates_(std::move(candidates)) {}

std::filesystem::path KGLocalizationStore::executableDirectory() {
    return paths::executable().parent_path();
}

std::vector<std::filesystem::path> KGLocalizationStore::defaultCandidates(std::string_view code) {
    const std::string file = std::string(code) + ".json";
    std::vector<std::filesystem::path> out;
    if (const auto exe = executableDirectory(); !exe.empty()) {
        out.push_back(exe / file);
        out.push_back(exe / "languages" / file);
        out.push_back(exe.parent_path() / "share" / "lumivane" / "languages" / file);
    }
#ifdef LUMIVANE_INSTALL_LANGUAGES_DIR
    out.push_back(std::filesystem::path(LUMIVANE_INSTALL_LANGUAGES_DIR) / file);
#endif
#ifdef LUMIVANE_DEVELOPMENT_BUILD
    if (const auto tree = paths::developmentSourceTree(); !tree.empty())
        out.push_back(tree / "resources" / "languages" / file);
#endif
    return out;
}

std::optional<KGLocalizationStore::Table> KGLocalizationStore::parseTable(std::string_view text) {
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    Table table;
    for (const auto& [key, value] : json.items()) {
        if (!value.is_string()) return std::nullopt;
        table[key] = value.get<std::string>();
    }
    return table;
}

const KGLocalizationStore::Table& KGLocalizationStore::dictionary(KGDisplaySenderLanguage language) {
    // Held while files are read, so two threads asking for a new language load it once.
    std::lock_guard guard(lock_);
    const std::string name(rawValue(language));
    if (auto found = cache_.find(name); found != cache_.end()) return found->second;
    Table table;
    for (const auto& candidate : candidates_(fileCode(language))) {
        // A language file is tens of kilobytes: one far larger is passed over like a damaged one.
        auto bytes = readWholeFile(candidate, kMaxLanguageFileBytes, nullptr);
        if (!bytes) continue;
        if (auto parsed =
                parseTable(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()))) {
            table = std::move(*parsed);
            break;
        }
    }
    // Cached even when empty: tables are read once per process. Nodes of the map stay put, so the
    // reference outlives the lock.
    return cache_.emplace(name, std::move(table)).first->second;
}

std::string KGLocalizationStore::unfilled(std::string_view key, KGDisplaySenderLanguage language) {
    const std::string k(key);
    const Table& chosen = dictionary(language);
    if (auto found = chosen.find(k); found != chosen.end()) return found->second;
    const Table& english = dictionary(KGDisplaySenderLanguage::english);
    if (auto inEnglish = english.find(k); inEnglish != english.end()) return inEnglish->second;
    return "[[" + k + "]]";
}

std::string KGLocalizationStore::string(std::string_view key, KGDisplaySenderLanguage language,
                                        const Values& values) {
    return fillPlaceholders(unfilled(key, language), values);
}

std::string KGLocalizationStore::stringWithViews(std::string_view key, KGDisplaySenderLanguage language,
                                                 const ValueViews& values) {
    return fillPlaceholderViews(unfilled(key, language), values);
}

namespace {

// Hands `emit` the pieces of the filled text in order.
template <typename Map, typename Emit>
void forEachPiece(std::string_view text, const Map& values, Emit&& emit) {
    size_t i = 0;
    while (i < text.size()) {
        const size_t open = text.find("%{", i);
        if (open == std::string_view::npos) break;
        emit(text.substr(i, open - i));
        const size_t close = text.find('}', open + 2);
        if (close != std::string_view::npos) {
            if (auto found = values.find(std::string(text.substr(open + 2, close - open - 2)));
                found != values.end()) {
                emit(std::string_view(found->second));
                i = close + 1;
                continue;
            }
        }
        emit(std::string_view("%{"));
        i = open + 2;
    }
    emit(text.substr(std::min(i, text.size())));
}

// Measures first, so that a large value is copied once into a result of the right size.
template <typename Map> std::string filled(std::string_view text, const Map& values) {
    if (values.empty()) return std::string(text);
    size_t size = 0;
    forEachPiece(text, values, [&size](std::string_view piece) { size += piece.size(); });
    std::string out;
    out.reserve(size);
    forEachPiece(text, values, [&out](std::string_view piece) { out.append(piece); });
    return out;
}

} // namespace

std::string fillPlaceholders(std::string_view text, const KGLocalizationStore::Values& values) {
    return filled(text, values);
}

std::string fillPlaceholderViews(std::string_view text, const KGLocalizationStore::ValueViews& values) {
    return filled(text, values);
}

} // namespace lumivane
