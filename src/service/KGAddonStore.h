#pragma once
#include "service/KGAddonRecord.h"

#include <QObject>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace lumivane {

class UserDefaults;

// The add-ons: manifests shipped with the program (copied at every refresh into the data
// folder's Addons/Official) and the user's own in Addons/User, merged by id, with enabled
// overrides in the user defaults. Answers whether a capability is on. Main thread only. Unreadable
// folders and files are skipped silently; manifests in the add-ons folder that are symbolic links or
// larger than kManifestByteLimit are skipped with one log line each.
class KGAddonStore final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kEnabledOverridesKey = "qv.kgdisplaysender.addonEnabledOverrides";
    // The version the minimums of manifests are compared with.
    static constexpr const char* kSenderAddonVersion = "1.0.1";
    static constexpr size_t kManifestByteLimit = 64 * 1024;
    enum class Refusal { symbolicLink, tooLarge };
    using Refusals = std::map<std::filesystem::path, Refusal>;

    struct Environment {
        // The program's own manifests; none when absent (the installed or development folder).
        std::optional<std::filesystem::path> bundledFolder;
        // The add-ons folder; absent means the data folder's "Addons".
        std::optional<std::filesystem::path> addonsFolder;
        std::shared_ptr<UserDefaults> defaults; // absent: the standard defaults
    };

    // Makes the folders and loads the manifests once.
    explicit KGAddonStore(Environment environment);
    static KGAddonStore& shared();
    // The folder the program's manifests ship in, if one exists.
    static std::optional<std::filesystem::path> installedAddonsFolder();

    const std::vector<KGAddonRecord>& addons() const { return addons_; }
    void refresh();
    void setEnabled(bool enabled, const KGAddonRecord& record);
    bool isEnabled(const KGAddonRecord& record) const;
    // The switches a person stored, by add-on id; an add-on not listed follows its manifest.
    std::map<std::string, bool> enabledOverrides() const;
    bool isCapabilityEnabled(KGAddonCapability capability) const;

    std::filesystem::path addonsDirectory() const { return addonsFolder_; }
    std::filesystem::path officialDirectory() const { return addonsFolder_ / "Official"; }
    std::filesystem::path userDirectory() const { return addonsFolder_ / "User"; }

Q_SIGNALS:
    void objectWillChange();
    // A new list was published.
    void addonsChanged();

private:
    void ensureAddonsDirectoryExists() const;
    void syncBundledAddonsToApplicationSupport() const;
    // Each adds the files it refused to `refused`.
    std::vector<KGAddonRecord> loadBundledAddons(Refusals& refused) const;
    std::vector<KGAddonRecord> loadUserAddons(Refusals& refused) const;
    // Logs the refusals that the previous refresh did not see.
    void reportRefusals(Refusals refused);
    UserDefaults& defaults() const;

    std::optional<std::filesystem::path> bundledFolder_;
    std::filesystem::path addonsFolder_;
    std::shared_ptr<UserDefaults> defaults_;
    std::vector<KGAddonRecord> addons_;
    Refusals refused_;
};

} // namespace lumivane
