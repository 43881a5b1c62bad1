#pragma once
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumivane {

// The longest text taken from outside (a receiver's name or address from a link or the network)
// that is stored or read back from the stored settings.
inline constexpr size_t kMaxStoredOutsideText = 1024;

// The standard user-defaults domain: a typed key-value store. Every value keeps its type, and a
// typed read of a key that holds another type returns absent (an integer still reads as a
// double, as a stored number does on the platform this stands in for).
//
// Nothing here throws to the caller. Keys and texts that are not UTF-8 (a receiver's name taken
// from the network, say) are stored with their invalid bytes replaced by U+FFFD (validUtf8), and
// reads look keys up the same way, so a key reads back by the bytes it was written with. A value
// the store can never hold (not a finite number, nested too deep) is reported on standard error
// and not taken; every setter says whether the value was kept. A value the store cannot save just
// now (a full disk, a folder that cannot be written) is kept and stays unsaved until a later save
// succeeds: see unsavedReason().
class UserDefaults {
public:
    using Data = std::vector<uint8_t>;
    using StringArray = std::vector<std::string>;
    using StringDictionary = std::map<std::string, std::string>;
    enum class Type { Bool, Integer, Double, String, Data, StringArray, StringDictionary, Json };

    virtual ~UserDefaults() = default;

    bool contains(const std::string& key) const;
    std::optional<Type> typeOf(const std::string& key) const;

    std::optional<bool> boolValue(const std::string& key) const;
    std::optional<int64_t> integer(const std::string& key) const;
    std::optional<double> doubleValue(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    std::optional<Data> data(const std::string& key) const;
    std::optional<StringArray> stringArray(const std::string& key) const;
    std::optional<StringDictionary> stringDictionary(const std::string& key) const;
    // A property-list value of any other shape (arrays of dictionaries and the like).
    std::optional<nlohmann::json> json(const std::string& key) const;

    bool setBool(const std::string& key, bool value);
    bool setInteger(const std::string& key, int64_t value);
    bool setDouble(const std::string& key, double value);
    bool setString(const std::string& key, const std::string& value);
    bool setData(const std::string& key, const Data& value);
    bool setStringArray(const std::string& key, const StringArray& value);
    bool setStringDictionary(const std::string& key, const StringDictionary& value);
    bool setJson(const std::string& key, const nlohmann::json& value);
    bool remove(const std::string& key);

    // A record stored as JSON-encoded data; absent when missing, not data, or not decodable.
    // Defined in platform/UserDefaultsRecords.h, which callers include.
    template <class T> std::optional<T> decoded(const std::string& key) const;
    template <class T> bool setEncoded(const std::string& key, const T& value);

    // Changes kept but not yet saved: the reason the last save failed, absent when all is saved.
    virtual std::optional<std::string> unsavedReason() const { return std::nullopt; }
    // Tries once more to save what is unsaved; true when nothing is left unsaved.
    virtual bool saveUnsaved() { return true; }
    // The way out, with changes still unsaved: keeps them where the next start takes them up.
    // False when they could not be kept.
    virtual bool keepUnsavedForNextStart() { return true; }
    // The way out, by a quit or a SIGTERM: one more try to save, else what is unsaved is kept for
    // the next start. False when changes are lost. Any thread.
    bool saveOrKeepForNextStart() { return !unsavedReason() || saveUnsaved() || keepUnsavedForNextStart(); }
    // Where an unusable settings file was moved at the start, absent when none was.
    virtual std::optional<std::string> setAsideFile() const { return std::nullopt; }

    // While one lives, changes are kept in memory and saved together when the last one ends: work
    // that sets a value once for each of many items (every stored session, at the start) writes
    // the file once, not once per item.
    class SavesHeld {
    public:
        explicit SavesHeld(UserDefaults& defaults) : defaults_(defaults) { defaults_.holdSaves(true); }
        ~SavesHeld() { defaults_.holdSaves(false); }
        SavesHeld(const SavesHeld&) = delete;
        SavesHeld& operator=(const SavesHeld&) = delete;

    private:
        UserDefaults& defaults_;
    };

    // Called after every change, with the key, on the thread that made it.
    using Observer = std::function<void(const std::string& key)>;
    int addObserver(Observer observer);
    void removeObserver(int token);

    // The process-wide domain: the file backend under the config folder, unless a test or the
    // program set another.
    static UserDefaults& standard();
    static std::shared_ptr<UserDefaults> standardPointer();
    static void setStandard(std::shared_ptr<UserDefaults> defaults);

    // A stored value: its type tag and its JSON form (data as base64). Defined with the stores in
    // platform/UserDefaultsStores.h.
    struct Entry;

protected:
    // `key` and the entry's texts are valid UTF-8. write is true once the change is kept.
    virtual std::optional<Entry> read(const std::string& key) const = 0;
    virtual bool write(const std::string& key, std::optional<Entry> entry) = 0;
    // Begins (true) or ends (false) a SavesHeld; stores that save nothing ignore it.
    virtual void holdSaves(bool /*hold*/) {}

private:
    std::optional<Entry> lookup(const std::string& key) const;
    bool store(const std::string& key, std::optional<Entry> entry);

    mutable std::mutex observerMutex_;
    std::map<int, Observer> observers_;
    int nextObserver_ = 1;
};

} // namespace lumivane
