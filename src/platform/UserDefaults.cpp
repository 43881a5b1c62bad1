#include "platform/UserDefaultsStores.h"

#include "platform/AtomicFile.h"
#include "platform/BoundedJson.h"
#include "platform/MoveAside.h"
#include "platform/Paths.h"
#include "platform/ReplaceableShared.h"
#include "platform/UnifiedLog.h"
#include "platform/Utf8.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lumivane {

namespace {
using Type = UserDefaults::Type;

const std::map<Type, std::string>& typeNames() {
    static const std::map<Type, std::string> names = {{Type::Bool, "bool"},
                                                      {Type::Integer, "integer"},
                                                      {Type::Double, "double"},
                                                      {Type::String, "string"},
                                                      {Type::Data, "data"},
                                                      {Type::StringArray, "strings"},
                                                      {Type::StringDictionary, "dictionary"},
                                                      {Type::Json, "json"}};
    return names;
}

std::optional<Type> typeNamed(const std::string& name) {
    for (const auto& [type, typeName] : typeNames())
        if (typeName == name) return type;
    return std::nullopt;
}

std::string toBase64(const UserDefaults::Data& data) {
    return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()))
        .toBase64()
        .toStdString();
}

// Nothing in the file's place, not even a broken link.
bool absent(const std::filesystem::path& file) {
    std::error_code ec;
    return std::filesystem::symlink_status(file, ec).type() == std::filesystem::file_type::not_found;
}

std::optional<UserDefaults::Data> fromBase64(const std::string& text) {
    auto result = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                 QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return std::nullopt;
    return UserDefaults::Data(result.decoded.begin(), result.decoded.end());
}

// The entry's value must have the JSON shape its tag promises; anything else reads as absent.
bool shapeMatches(const UserDefaults::Entry& e) {
    const auto& v = e.value;
    switch (e.type) {
    case Type::Bool:
        return v.is_boolean();
    case Type::Integer:
        return v.is_number_integer();
    case Type::Double:
        return v.is_number();
    case Type::String:
        return v.is_string();
    case Type::Data:
        return v.is_string() && fromBase64(v.get<std::string>()).has_value();
    case Type::StringArray:
        if (!v.is_array()) return false;
        for (const auto& item : v)
            if (!item.is_string()) return false;
        return true;
    case Type::StringDictionary:
        if (!v.is_object()) return false;
        for (const auto& item : v.items())
            if (!item.value().is_string()) return false;
        return true;
    case Type::Json:
        return true;
    }
    return false;
}

// The same value with every text and dictionary key made valid UTF-8.
nlohmann::json withValidText(const nlohmann::json& value) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        return isValidUtf8(text) ? value : nlohmann::json(validUtf8(text));
    }
    if (value.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& item : value)
            out.push_back(withValidText(item));
        return out;
    }
    if (value.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [key, item] : value.items())
            out[validUtf8(key)] = withValidText(item);
        return out;
    }
    return value;
}

ReplaceableShared<UserDefaults>& standardDefaults() {
    static ReplaceableShared<UserDefaults> instance([] {
        // Changes still unsaved at the way out wait in the runtime folder: another file system
        // (memory), so a full or read-only home does not stop them.
        auto runtime = paths::runtimeDir();
        return std::make_shared<FileUserDefaults>(paths::configDir() / "defaults.json",
                                                  runtime ? *runtime / "unsaved-settings.json"
                                                          : std::filesystem::path());
    });
    return instance;
}
} // namespace

bool UserDefaults::contains(const std::string& key) const {
    return lookup(key).has_value();
}

std::optional<Type> UserDefaults::typeOf(const std::string& key) const {
    auto e = lookup(key);
    return e ? std::optional(e->type) : std::nullopt;
}

std::optional<bool> UserDefaults::boolValue(const std::string& key) const {
    auto e = lookup(key);
    if (!e || e->type != Type::Bool) return std::nullopt;
    return e->value.get<bool>();
}

std::optional<int64_t> UserDefaults::integer(const std::string& key) const {
    auto e = lookup(key);
    if (!e || e->type != Type::Integer) return std::nullopt;
    return e->value.get<int64_t>();
}

std::optional<double> UserDefaults::doubleValue(const std::string& key) const {
    auto e = lookup(key);
    if (!e || (e->type != Type::Double && e->type != Type::Integer)) return std::nullopt;
    return e->value.get<double>();
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    auto e = lookup(key);
    if (!e || e->type != Type::String) return std::nullopt;
    return e->value.get<std::string>();
}

std::optional<UserDefaults::Data> UserDefaults::data(const std::string& key) const {
    auto e = lookup(key);
    if (!e || e->type != Type::Data) return std::nullopt;
    return fromBase64(e->value.get<std::string>());
}

std::optional<UserDefaults::StringArray> UserDefaults::stringArray(const std::string& key) const {
    auto e = lookup(key);
    if (!e || e->type != Type::StringArray) return std::nullopt;
    return e->value.get<StringArray>();
}

std::optional<UserDefaults::StringDictionary> UserDefaults::stringDictionary(const std::string& key) const {
    auto e = lookup(key);
    if (!e || e->type != Type::StringDictionary) return std::nullopt;
    return e->value.get<StringDictionary>();
}

std::optional<nlohmann::json> UserDefaults::json(const std::string& key) const {
    auto e = lookup(key);
    if (!e || e->type != Type::Json) return std::nullopt;
    return e->value;
}

bool UserDefaults::setBool(const std::string& key, bool value) {
    return store(key, Entry{Type::Bool, value});
}
bool UserDefaults::setInteger(const std::string& key, int64_t value) {
    return store(key, Entry{Type::Integer, value});
}
bool UserDefaults::setDouble(const std::string& key, double value) {
    // JSON has no NaN or infinity; such a value would not survive the file, so it is not kept.
    if (!std::isfinite(value)) {
        std::fprintf(stderr, "Lumivane: user default %s not stored: not a finite number\n", key.c_str());
        return false;
    }
    return store(key, Entry{Type::Double, value});
}
bool UserDefaults::setString(const std::string& key, const std::string& value) {
    return store(key, Entry{Type::String, value});
}
bool UserDefaults::setData(const std::string& key, const Data& value) {
    return store(key, Entry{Type::Data, toBase64(value)});
}
bool UserDefaults::setStringArray(const std::string& key, const StringArray& value) {
    return store(key, Entry{Type::StringArray, value});
}
bool UserDefaults::setStringDictionary(const std::string& key, const StringDictionary& value) {
    return store(key, Entry{Type::StringDictionary, value});
}
bool UserDefaults::setJson(const std::string& key, const nlohmann::json& value) {
    return store(key, Entry{Type::Json, value});
}
bool UserDefaults::remove(const std::string& key) {
    return store(key, std::nullopt);
}

std::optional<UserDefaults::Entry> UserDefaults::lookup(const std::string& key) const {
    return isValidUtf8(key) ? read(key) : read(validUtf8(key));
}

bool UserDefaults::store(const std::string& key, std::optional<Entry> entry) {
    const std::string storedKey = validUtf8(key);
    // The file nests three deep above each value; a deeper value would make the whole file
    // unreadable at the next start.
    constexpr size_t kMaxValueDepth = kMaxJsonDepth - 3;
    if (entry && jsonDepth(entry->value) > kMaxValueDepth) {
        std::fprintf(stderr, "Lumivane: user default %s not stored: nested deeper than %zu levels\n",
                     storedKey.c_str(), kMaxValueDepth);
        return false;
    }
    if (entry) entry->value = withValidText(entry->value);
    bool kept = false;
    try {
        kept = write(storedKey, std::move(entry));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Lumivane: user default %s not stored: %s\n", storedKey.c_str(), error.what());
    }
    if (!kept) return false;
    std::vector<Observer> toCall;
    {
        std::lock_guard lock(observerMutex_);
        for (const auto& [token, observer] : observers_)
            toCall.push_back(observer);
    }
    for (const auto& observer : toCall)
        observer(key);
    return true;
}

int UserDefaults::addObserver(Observer observer) {
    std::lock_guard lock(observerMutex_);
    int token = nextObserver_++;
    observers_[token] = std::move(observer);
    return token;
}

void UserDefaults::removeObserver(int token) {
    std::lock_guard lock(observerMutex_);
    observers_.erase(token);
}

UserDefaults& UserDefaults::standard() {
    // The instance stays referenced by the slot until it is replaced.
    return *standardDefaults().get();
}

std::shared_ptr<UserDefaults> UserDefaults::standardPointer() {
    return standardDefaults().get();
}

void UserDefaults::setStandard(std::shared_ptr<UserDefaults> defaults) {
    standardDefaults().replace(std::move(defaults));
}

std::optional<UserDefaults::Entry> MemoryUserDefaults::read(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    return it == values_.end() ? std::nullopt : std::optional(it->second);
}

bool MemoryUserDefaults::write(const std::string& key, std::optional<Entry> entry) {
    std::lock_guard lock(mutex_);
    if (entry)
        values_[key] = std::move(*entry);
    else
        values_.erase(key);
    return true;
}

FileUserDefaults::FileUserDefaults(std::filesystem::path file, std::filesystem::path unsavedFile)
    : file_(std::move(file)), unsavedFile_(std::move(unsavedFile)) {
    load();
    takeUpUnsaved();
}

std::optional<UserDefaults::Entry> FileUserDefaults::read(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    return it == values_.end() ? std::nullopt : std::optional(it->second);
}

bool FileUserDefaults::write(const std::string& key, std::optional<Entry> entry) {
    std::optional<std::string> line;
    {
        std::lock_guard lock(mutex_);
        // The same value again changes nothing in the file: no rewrite.
        const auto present = values_.find(key);
        if (entry && present != values_.end() && !unreadable_.contains(key) &&
            present->second.type == entry->type && present->second.value == entry->value)
            return true;
        if (savesHeld_ > 0) {
            // Only the new entry is checked now; the file's text is made once, when the hold ends.
            std::map<std::string, Entry> alone;
            if (entry) alone.emplace(key, *entry);
            if (!encode(alone, {})) return false;
            if (entry)
                values_[key] = std::move(*entry);
            else
                values_.erase(key);
            unreadable_.erase(key);
            unsaved_.insert(key);
            return true;
        }
        auto changed = values_;
        if (entry)
            changed[key] = std::move(*entry);
        else
            changed.erase(key);
        // An entry read but not understood gives way to whatever is now written under its key.
        auto kept = unreadable_;
        kept.erase(key);
        // A value the file could never hold is refused; one it cannot hold just now is kept and
        // saved later, so that what the person sees is what the next start reads.
        auto text = encode(changed, kept);
        if (!text) return false;
        values_ = std::move(changed);
        unreadable_ = std::move(kept);
        unsaved_.insert(key);
        line = saveLocked(std::move(text));
    }
    if (line) logPlain(*line);
    return true;
}

void FileUserDefaults::holdSaves(bool hold) {
    std::optional<std::string> line;
    {
        std::lock_guard lock(mutex_);
        savesHeld_ += hold ? 1 : -1;
        if (savesHeld_ > 0 || unsaved_.empty()) return;
        line = saveLocked();
    }
    if (line) logPlain(*line);
}

std::optional<std::string> FileUserDefaults::unsavedReason() const {
    std::lock_guard lock(mutex_);
    if (unsaved_.empty()) return std::nullopt;
    return failure_.value_or("not saved yet");
}

bool FileUserDefaults::saveUnsaved() {
    std::optional<std::string> line;
    bool saved = false;
    {
        std::lock_guard lock(mutex_);
        if (!unsaved_.empty()) line = saveLocked();
        saved = unsaved_.empty();
    }
    if (line) logPlain(*line);
    return saved;
}

std::optional<std::string> FileUserDefaults::saveLocked(std::optional<std::string> text) {
    if (!text) text = encode(values_, unreadable_);
    std::string error = "the settings cannot be encoded";
    if (notMovedAside_ && absent(file_)) notMovedAside_ = false; // taken away meanwhile
    if (notMovedAside_) {
        // The file still holds what this run could not use; it goes aside before anything
        // takes its place.
        if (auto aside = moveAsideNumbered(file_, &error)) {
            setAside_ = aside->string();
            notMovedAside_ = false;
        } else {
            error = "the unusable file in its place cannot be moved aside: " + error;
        }
    }
    if (text && !notMovedAside_ && ensureDirectory(file_.parent_path(), 0700, &error) &&
        writeFileAtomically(file_, *text, 0600, &error)) {
        unsaved_.clear();
        // What an earlier run could not save is in the file now.
        if (!unsavedFile_.empty() && !lastKeptText_.empty()) {
            std::error_code ec;
            std::filesystem::remove(unsavedFile_, ec);
            lastKeptText_.clear();
        }
        if (!failure_) return std::nullopt;
        failure_.reset();
        return "user defaults are saved again in " + file_.string();
    }
    const bool first = !failure_;
    failure_ = error;
    if (!first) return std::nullopt;
    const std::string line = "user defaults could not be saved in " + file_.string() + " (" +
                             logSafeField(error, 160) +
                             "); every change is kept and saved as soon as the file can be written";
    std::fprintf(stderr, "Lumivane: %s\n", logSafeText(line).c_str());
    return line;
}

namespace {
constexpr int kUnsavedFormat = 1;
} // namespace

// The unsaved file: {"format": 1, "settings": "<settings file>", "values": {"<key>": {"type": ...,
// "value": ...}}, "removed": ["<key>", ...]}, only the keys changed since the last save.
bool FileUserDefaults::keepUnsavedForNextStart() {
    std::string line;
    bool kept = false;
    {
        std::lock_guard lock(mutex_);
        if (unsaved_.empty()) return true;
        nlohmann::json values = nlohmann::json::object();
        nlohmann::json removed = nlohmann::json::array();
        for (const auto& key : unsaved_) {
            auto found = values_.find(key);
            if (found == values_.end())
                removed.push_back(key);
            else
                values[key] = {{"type", typeNames().at(found->second.type)}, {"value", found->second.value}};
        }
        const nlohmann::json root = {{"format", kUnsavedFormat},
                                     {"settings", file_.string()},
                                     {"values", values},
                                     {"removed", removed}};
        const std::string text = root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        if (text == lastKeptText_) return true;
        std::string error = "no place for them";
        kept = !unsavedFile_.empty() && ensureDirectory(unsavedFile_.parent_path(), 0700, &error) &&
               writeFileAtomically(unsavedFile_, text, 0600, &error);
        if (kept) lastKeptText_ = text;
        const std::string changes = "the unsaved changes (" + std::to_string(unsaved_.size()) + " keys)";
        line = kept ? "user defaults still cannot be saved; " + changes + " are kept in " +
                          unsavedFile_.string() + " for the next start"
                    : "user defaults still cannot be saved, and " + changes +
                          " cannot be kept for the next start (" + logSafeField(error, 160) +
                          "); they are lost";
    }
    std::fprintf(stderr, "Lumivane: %s\n", logSafeText(line).c_str());
    logPlain(line);
    return kept;
}

void FileUserDefaults::takeUpUnsaved() {
    if (unsavedFile_.empty()) return;
    std::string error;
    bool tooLarge = false;
    auto bytes = readWholeFile(unsavedFile_, kMaxFileBytes, &tooLarge, &error);
    if (!bytes && !tooLarge && error.empty()) return; // none
    // Something there that cannot be read (a FIFO, no permission) goes aside like a corrupt
    // file, with the read's error as the reason: left in place, the way out would write over it.
    nlohmann::json root = nlohmann::json::value_t::discarded;
    if (bytes) root = parseBoundedJson(std::span<const uint8_t>(*bytes), &error);
    const bool usable = !root.is_discarded() && root.is_object() && root.contains("format") &&
                        root["format"].is_number_integer() &&
                        root["format"].get<int64_t>() == kUnsavedFormat && root.contains("settings") &&
                        root["settings"].is_string() && root.contains("values") &&
                        root["values"].is_object() && root.contains("removed") && root["removed"].is_array();
    if (!usable) {
        const std::string why = tooLarge              ? "too large"
                                : root.is_discarded() ? error
                                                      : "not an unsaved-changes file";
        std::string moveError;
        const auto aside = moveAsideNumbered(unsavedFile_, &moveError);
        logPlain("changes an earlier run could not save are unreadable (" + logSafeField(why, 160) + "); " +
                 (aside ? "moved to " + aside->string() : "cannot be moved aside: " + moveError));
        return;
    }
    // Another settings file's changes (a test's, another profile's) are not ours.
    if (root["settings"].get<std::string>() != file_.string()) return;
    std::optional<std::string> line;
    size_t taken = 0;
    {
        std::lock_guard lock(mutex_);
        for (auto& [key, item] : root["values"].items()) {
            if (!item.is_object() || !item.contains("type") || !item["type"].is_string() ||
                !item.contains("value"))
                continue;
            auto type = typeNamed(item["type"].get<std::string>());
            if (!type) continue;
            Entry entry{*type, withValidText(item["value"])};
            if (!shapeMatches(entry)) continue;
            const std::string storedKey = validUtf8(key);
            values_[storedKey] = std::move(entry);
            unreadable_.erase(storedKey);
            unsaved_.insert(storedKey);
            ++taken;
        }
        for (const auto& key : root["removed"]) {
            if (!key.is_string()) continue;
            const std::string storedKey = validUtf8(key.get<std::string>());
            values_.erase(storedKey);
            unreadable_.erase(storedKey);
            unsaved_.insert(storedKey);
            ++taken;
        }
        // Left in place until a save holds these changes, so that a failing start loses none.
        lastKeptText_ = std::string(bytes->begin(), bytes->end());
        line = saveLocked();
    }
    logPlain("took up " + std::to_string(taken) + " changes an earlier run could not save, from " +
             unsavedFile_.string());
    if (line) logPlain(*line);
}

std::optional<std::string> FileUserDefaults::setAsideFile() const {
    std::lock_guard lock(mutex_);
    return setAside_;
}

// File format: {"format": 1, "values": {"<key>": {"type": "<type>", "value": <json>}}}
void FileUserDefaults::load() {
    std::string error;
    bool tooLarge = false;
    auto bytes = readWholeFile(file_, kMaxFileBytes, &tooLarge, &error);
    if (!bytes) {
        if (tooLarge)
            moveAsideCorrupt("larger than " + std::to_string(kMaxFileBytes / (1024 * 1024)) + " MB");
        else if (!error.empty() && !absent(file_))
            // There but unreadable (no permission, an I/O error, not a regular file): the first
            // save would replace every setting in it with this run's changes alone.
            moveAsideCorrupt(error);
        else if (!error.empty())
            std::fprintf(stderr, "Lumivane: user defaults not read: %s\n", error.c_str());
        return;
    }
    // Bounded before anything copies it: a file nested thousands deep would overflow the stack.
    auto root = parseBoundedJson(std::span<const uint8_t>(*bytes), &error);
    if (root.is_discarded()) {
        moveAsideCorrupt(error);
        return;
    }
    if (!root.is_object() || !root.contains("values") || !root["values"].is_object()) {
        moveAsideCorrupt("not a settings file");
        return;
    }
    for (auto& [key, item] : root["values"].items()) {
        std::optional<Type> type;
        if (item.is_object() && item.contains("type") && item["type"].is_string() && item.contains("value"))
            type = typeNamed(item["type"].get<std::string>());
        if (type) {
            Entry entry{*type, std::move(item["value"])};
            if (shapeMatches(entry)) {
                values_[key] = std::move(entry);
                continue;
            }
            item["value"] = std::move(entry.value);
        }
        // Written by a newer version, or by hand: not ours to read, but not ours to drop either.
        unreadable_[key] = std::move(item);
    }
}

void FileUserDefaults::moveAsideCorrupt(const std::string& reason) {
    std::string error;
    const auto aside = moveAsideNumbered(file_, &error);
    // The parser's reason may quote the file (a long unterminated text): only its start is shown.
    const std::string head =
        "user defaults file " + file_.string() + " is unusable (" + logSafeField(reason, 160) + ")";
    const std::string line =
        aside ? head + "; moved to " + aside->string() + "; starting with the defaults"
              : head + " and cannot be moved aside (" + error +
                    "); starting with the defaults, and it is not written over: changes are kept "
                    "until it can be moved";
    std::fprintf(stderr, "Lumivane: %s\n", logSafeText(line).c_str());
    logPlain(line);
    if (aside)
        setAside_ = aside->string();
    else
        notMovedAside_ = true;
}

std::optional<std::string> FileUserDefaults::encode(const std::map<std::string, Entry>& values,
                                                    const std::map<std::string, nlohmann::json>& kept) {
    try {
        nlohmann::json stored = nlohmann::json::object();
        for (const auto& [key, item] : kept)
            stored[key] = item;
        for (const auto& [key, entry] : values)
            stored[key] = {{"type", typeNames().at(entry.type)}, {"value", entry.value}};
        nlohmann::json root = {{"format", 1}, {"values", stored}};
        return root.dump(2) + "\n";
    } catch (const nlohmann::json::exception& error) {
        std::fprintf(stderr, "Lumivane: user defaults not saved: %s\n", error.what());
        return std::nullopt;
    }
}

} // namespace lumivane
