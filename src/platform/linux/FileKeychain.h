#pragma once
#include "platform/Keychain.h"

#include <filesystem>
#include <mutex>
#include <optional>

namespace lumivane {

// Items kept one file each: <root>/<service>/<account>, folders 0700, files 0600, opened without
// following links, replaced by an atomic write (temporary file, fsync, rename) so a crash leaves
// the old item or the new one. Names are percent-encoded; a leading dot is always encoded, so
// temporary and lock files (which begin with one) are never taken for items.
class FileKeychain final : public Keychain {
public:
    // Without a root the data folder's "keychain" is used, as it is at the time of each call.
    explicit FileKeychain(std::optional<std::filesystem::path> root = std::nullopt);

    Status copy(const std::string& service, const std::string& account, SecretBytes& data) override;
    Status copyLabel(const std::string& service, const std::string& account, std::string& label) override;
    Status add(const std::string& service, const std::string& account, const std::string& label,
               std::span<const uint8_t> data) override;
    Status update(const std::string& service, const std::string& account, const std::string& label,
                  std::span<const uint8_t> data) override;
    Status remove(const std::string& service, const std::string& account) override;
    Status accounts(const std::string& service, std::vector<std::string>& out) override;

    // The file an item lives in (tests check its mode and contents).
    std::filesystem::path itemPath(const std::string& service, const std::string& account) const;

    // Larger item files are refused as damaged.
    static constexpr size_t kMaxItemFile = 1 << 20;

private:
    struct Item {
        std::string label;
        SecretBytes data;
    };
    std::filesystem::path root() const;
    std::filesystem::path serviceDir(const std::string& service) const;
    Status prepareServiceDir(const std::string& service);
    Status read(const std::filesystem::path& path, Item& item);
    Status write(const std::filesystem::path& path, const std::string& label, std::span<const uint8_t> data);

    std::optional<std::filesystem::path> root_;
    std::mutex mutex_;
};

} // namespace lumivane
