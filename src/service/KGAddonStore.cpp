#include "service/KGAddonStore.h"

#include "platform/Paths.h"
#include "platform/UserDefaults.h"

#include <QCollator>
#include <QString>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace lumivane {

namespace {

bool isManifestName(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".json";
}

bool isHidden(const fs::path& path) {
    const std::string name = path.filename().string();
    return !name.empty() && name.front() == '.';
}

// Regular files below `folder` whose extension reads "json" in any case, hidden ones and hidden
// folders skipped, in a stable (sorted) order.
std::vector<fs::path> manifestFiles(const fs::path& folder, bool recursive) {
    std::vector<fs::path> out;
    std::error_code error;
    if (!fs::is_directory(folder, error)) return out;
    if (recursive) {
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error),
            end;
        for (; !error && it != end; it.increment(error)) {
            if (isHidden(it->path())) {
                if (it->is_directory(error)) it.disable_recursion_pending();
                continue;
            }
            if (it->is_regular_file(error) && isManifestName(it->path())) out.push_back(it->path());
        }
    } else {
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (!isHidden(it->path()) && it->is_regular_file(error) && isManifestName(it->path()))
                out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<KGAddonManifest> readManifest(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) return std::nullopt;
    return KGAddonManifest::decode(text.str());
}

std::vector<KGAddonRecord> readAll(const std::vector<fs::path>& files, KGAddonOrigin origin) {
    std::vector<KGAddonRecord> out;
    for (const auto& path : files)
        if (auto manifest = readManifest(path)) out.push_back({std::move(*manifest), origin, path});
    return out;
}

fs::path executableDirectory() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return fs::path(std::string(buffer, static_cast<size_t>(n))).parent_path();
}

} // namespace

KGAddonStore::KGAddonStore(Environment environment)
    : bundledFolder_(std::move(environment.bundledFolder)),
      addonsFolder_(environment.addonsFolder ? *environment.addonsFolder : paths::appSupportDir() / "Addons"),
      defaults_(std::move(environment.defaults)) {
    ensureAddonsDirectoryExists();
    refresh();
}

KGAddonStore& KGAddonStore::shared() {
    static KGAddonStore* store =
        new KGAddonStore(Environment{installedAddonsFolder(), std::nullopt, nullptr});
    return *store;
}

std::optional<fs::path> KGAddonStore::installedAddonsFolder() {
    std::vector<fs::path> candidates;
    if (const auto exe = executableDirectory(); !exe.empty()) {
        candidates.push_back(exe / "addons");
        candidates.push_back(exe.parent_path() / "share" / "lumivane" / "addons");
    }
#ifdef LUMIVANE_INSTALL_ADDONS_DIR
    candidates.emplace_back(LUMIVANE_INSTALL_ADDONS_DIR);
#endif
#ifdef LUMIVANE_SOURCE_ADDONS_DIR
    candidates.emplace_back(LUMIVANE_SOURCE_ADDONS_DIR);
#endif
    std::error_code error;
    for (const auto& candidate : candidates)
        if (fs::is_directory(candidate, error)) return candidate;
    return std::nullopt;
}

UserDefaults& KGAddonStore::defaults() const {
    return defaults_ ? *defaults_ : UserDefaults::standard();
}

void KGAddonStore::ensureAddonsDirectoryExists() const {
    for (const auto& folder : {addonsFolder_, officialDirectory(), userDirectory()}) {
        std::error_code error;
        if (!fs::exists(folder, error)) fs::create_directories(folder, error);
    }
}

void KGAddonStore::syncBundledAddonsToApplicationSupport() const {
    if (!bundledFolder_) return;
    ensureAddonsDirectoryExists();
    // Copies are overwritten at every refresh, never compared.
    for (const auto& source : manifestFiles(*bundledFolder_, false)) {
        std::error_code error;
        const fs::path destination = officialDirectory() / source.filename();
        if (fs::exists(fs::symlink_status(destination, error))) fs::remove_all(destination, error);
        fs::copy_file(source, destination, fs::copy_options::overwrite_existing, error);
    }
}

std::vector<KGAddonRecord> KGAddonStore::loadBundledAddons() const {
    std::vector<fs::path> files;
    if (bundledFolder_) files = manifestFiles(*bundledFolder_, false);
    syncBundledAddonsToApplicationSupport();
    for (const auto& path : manifestFiles(officialDirectory(), true))
        files.push_back(path);
    std::set<fs::path> seen;
    std::vector<fs::path> unique;
    for (const auto& path : files)
        if (seen.insert(path).second) unique.push_back(path);
    return readAll(unique, KGAddonOrigin::bundled);
}

std::vector<KGAddonRecord> KGAddonStore::loadUserAddons() const {
    return readAll(manifestFiles(userDirectory(), true), KGAddonOrigin::user);
}

void KGAddonStore::refresh() {
    ensureAddonsDirectoryExists();
    std::map<std::string, KGAddonRecord> byID;
    for (auto& record : loadBundledAddons())
        byID.insert_or_assign(record.id(), std::move(record));
    for (auto& record : loadUserAddons())
        byID.insert_or_assign(record.id(), std::move(record));
    std::vector<KGAddonRecord> list;
    for (auto& [id, record] : byID)
        list.push_back(std::move(record));
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(list.begin(), list.end(), [&](const KGAddonRecord& a, const KGAddonRecord& b) {
        if (a.origin != b.origin) return a.origin == KGAddonOrigin::bundled;
        return collator.compare(QString::fromStdString(a.manifest.name),
                                QString::fromStdString(b.manifest.name)) < 0;
    });
    Q_EMIT objectWillChange();
    addons_ = std::move(list);
    Q_EMIT addonsChanged();
}

std::map<std::string, bool> KGAddonStore::enabledOverrides() const {
    std::map<std::string, bool> out;
    if (defaults().typeOf(kEnabledOverridesKey) != UserDefaults::Type::Json) return out;
    auto value = defaults().json(kEnabledOverridesKey);
    if (!value || !value->is_object()) return out;
    for (const auto& [id, enabled] : value->items()) {
        if (!enabled.is_boolean()) return {};
        out[id] = enabled.get<bool>();
    }
    return out;
}

bool KGAddonStore::isEnabled(const KGAddonRecord& record) const {
    const auto overrides = enabledOverrides();
    auto found = overrides.find(record.id());
    return found != overrides.end() ? found->second : record.manifest.defaultEnabled;
}

void KGAddonStore::setEnabled(bool enabled, const KGAddonRecord& record) {
    auto overrides = enabledOverrides();
    overrides[record.id()] = enabled;
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [id, value] : overrides)
        object[id] = value;
    defaults().setJson(kEnabledOverridesKey, object);
    Q_EMIT objectWillChange();
}

bool KGAddonStore::isCapabilityEnabled(KGAddonCapability capability) const {
    const auto overrides = enabledOverrides();
    for (const auto& record : addons_) {
        auto found = overrides.find(record.id());
        const bool enabled = found != overrides.end() ? found->second : record.manifest.defaultEnabled;
        const auto& grants = record.manifest.capabilities;
        if (!enabled || std::find(grants.begin(), grants.end(), capability) == grants.end()) continue;
        const auto& minimum = record.manifest.minimumSenderVersion;
        if (!minimum || minimum->empty() || compareAddonVersion(kSenderAddonVersion, *minimum) >= 0)
            return true;
    }
    return false;
}

} // namespace lumivane
