#pragma once
#include "platform/UserDefaults.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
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

// One JSON file, mode 0600, rewritten atomically on every change. A file that does not parse, is
// larger than kMaxFileBytes or nests deeper than kMaxJsonDepth is moved aside (".corrupt.N",
// numbered upwards; the last three are kept) and reported, never overwritten. Entries this store cannot read
// (a type it does not know, a value of the wrong shape) read as absent but are written back as they were
// read, until the key is set or removed.
class FileUserDefaults final : public UserDefaults {
public:
    static constexpr size_t kMaxFileBytes = 16 * 1024 * 1024;

    explicit FileUserDefaults(std::filesystem::path file);
    const std::filesystem::path& file() const { return file_; }

protected:
    std::optional<Entry> read(const std::string& key) const override;
    bool write(const std::string& key, std::optional<Entry> entry) override;

private:
    void load();
    void moveAsideCorrupt(const std::string& reason) const;
    bool save(const std::map<std::string, Entry>& values,
              const std::map<std::string, nlohmann::json>& kept) const;

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry> values_;
    // Entries as read from the file that this store cannot read, by key.
    std::map<std::string, nlohmann::json> unreadable_;
};

} // namespace lumivane
