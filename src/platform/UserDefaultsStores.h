#pragma once
#include "platform/UserDefaults.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

// The stores behind UserDefaults. Only code that makes a store (or writes one of its own)
// includes this: it brings in all of nlohmann/json.
namespace lumivane {

struct UserDefaults::Entry {
    Type type;
    nlohmann::json value;
};

// Kept in memory only: tests and previews.
class MemoryUserDefaults final : public UserDefaults {
protected:
    std::optional<Entry> read(const std::string& key) const override;
    bool write(const std::string& key, std::optional<Entry> entry) override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Entry> values_;
};

// One JSON file, mode 0600, rewritten atomically on every change. A file that cannot be read (no
// permission, an I/O error, not a regular file), does not parse, is larger than kMaxFileBytes or
// nests deeper than kMaxJsonDepth is moved aside (".corrupt.N", numbered upwards; the last three
// are kept) and reported, never overwritten: while it cannot be moved, changes stay unsaved. Entries this
// store cannot read (a type it does not know, a value of the wrong shape) read as absent but are written back
// as they were read, until the key is set or removed.
//
// A change that cannot be saved (a full disk, a folder that cannot be written) is kept in memory
// and written with the next save that succeeds; the first failure and the recovery are logged
// once each. Changes still unsaved on the way out go to `unsavedFile` (on another file system,
// the runtime folder's), which the next start over the same settings file takes up and saves.
class FileUserDefaults final : public UserDefaults {
public:
    static constexpr size_t kMaxFileBytes = 16 * 1024 * 1024;

    explicit FileUserDefaults(std::filesystem::path file, std::filesystem::path unsavedFile = {});
    const std::filesystem::path& file() const { return file_; }

    std::optional<std::string> unsavedReason() const override;
    bool saveUnsaved() override;
    bool keepUnsavedForNextStart() override;
    std::optional<std::string> setAsideFile() const override;

protected:
    std::optional<Entry> read(const std::string& key) const override;
    bool write(const std::string& key, std::optional<Entry> entry) override;
    void holdSaves(bool hold) override;

private:
    void load();
    void takeUpUnsaved();
    void moveAsideCorrupt(const std::string& reason);
    // The file's text for these entries; absent when they cannot be encoded.
    static std::optional<std::string> encode(const std::map<std::string, Entry>& values,
                                             const std::map<std::string, nlohmann::json>& kept);
    // Writes memory (already encoded as `text`, when given) to the file; the line to log when
    // this turns failing into saved or back.
    std::optional<std::string> saveLocked(std::optional<std::string> text = std::nullopt);

    std::filesystem::path file_;
    std::filesystem::path unsavedFile_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry> values_;
    // Entries as read from the file that this store cannot read, by key.
    std::map<std::string, nlohmann::json> unreadable_;
    // Keys changed (set or removed) since the last save that succeeded, and why it failed.
    std::set<std::string> unsaved_;
    std::optional<std::string> failure_;
    // What unsavedFile_ was last given, so leaving twice says it once.
    std::string lastKeptText_;
    std::optional<std::string> setAside_;
    // The file in place could not be used nor moved aside: nothing is written over it.
    bool notMovedAside_ = false;
    // SavesHeld alive: changes wait in unsaved_ until the last one ends.
    int savesHeld_ = 0;
};

} // namespace lumivane
