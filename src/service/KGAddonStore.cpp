#include "service/KGAddonStore.h"

#include "platform/Paths.h"
#include "platform/UnifiedLog.h"
#include "platform/UserDefaults.h"
#include "support/QELLog.h"

#include <nlohmann/json.hpp>

#include <QCollator>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <set>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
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

// Regular files and symbolic links below `folder` whose extension reads "json" in any case, hidden
// ones and hidden folders skipped, in a stable (sorted) order. Linked folders are not entered.
std::vector<fs::path> manifestFiles(const fs::path& folder, bool recursive) {
    std::vector<fs::path> out;
    std::error_code error;
    if (!fs::is_directory(folder, error)) return out;
    const auto candidate = [&](const fs::directory_entry& entry) {
        std::error_code ignored;
        return isManifestName(entry.path()) && (entry.is_symlink(ignored) || entry.is_regular_file(ignored));
    };
    if (recursive) {
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error),
            end;
        for (; !error && it != end; it.increment(error)) {
            if (isHidden(it->path())) {
                if (it->is_directory(error)) it.disable_recursion_pending();
                continue;
            }
            if (candidate(*it)) out.push_back(it->path());
        }
    } else {
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (!isHidden(it->path()) && candidate(*it)) out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// At most `limit` bytes of the open file; none on a read error.
std::optional<std::string> readAtMost(int fd, size_t limit) {
    std::string bytes(limit, '\0');
    size_t length = 0;
    while (length < limit) {
        const ssize_t n = ::read(fd, bytes.data() + length, limit - length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        length += static_cast<size_t>(n);
    }
    bytes.resize(length);
    return bytes;
}

// The file's text, if it is a regular file within the limit. Without `followLinks` a symbolic link
// is refused. Anything else that is not a regular file, and any read error, gives nothing silently.
std::optional<std::string> readManifestText(const fs::path& path, bool followLinks,
                                            KGAddonStore::Refusals& refused) {
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        if (errno == ELOOP && !followLinks) refused[path] = KGAddonStore::Refusal::symbolicLink;
        return std::nullopt;
    }
    constexpr size_t kLimit = KGAddonStore::kManifestByteLimit;
    std::optional<std::string> text;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const bool fits = static_cast<uintmax_t>(info.st_size) <= kLimit;
        // One byte more than the limit catches a file that grew since.
        if (fits) text = readAtMost(fd, kLimit + 1);
        if (!fits || (text && text->size() > kLimit)) {
            refused[path] = KGAddonStore::Refusal::tooLarge;
            text.reset();
        }
    }
    ::close(fd);
    return text;
}

std::vector<KGAddonRecord> readAll(const std::vector<fs::path>& files, KGAddonOrigin origin, bool followLinks,
                                   KGAddonStore::Refusals& refused) {
    std::vector<KGAddonRecord> out;
    for (const auto& path : files) {
        auto text = readManifestText(path, followLinks, refused);
        if (!text) continue;
        if (auto manifest = KGAddonManifest::decode(*text))
            out.push_back({std::move(*manifest), origin, path});
    }
    return out;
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
    if (const auto exe = paths::executable().parent_path(); !exe.empty()) {
        candidates.push_back(exe / "addons");
        candidates.push_back(exe.parent_path() / "share" / "lumivane" / "addons");
    }
#ifdef LUMIVANE_INSTALL_ADDONS_DIR
    candidates.emplace_back(LUMIVANE_INSTALL_ADDONS_DIR);
#endif
#ifdef LUMIVANE_DEVELOPMENT_BUILD
    if (const auto tree = paths::developmentSourceTree(); !tree.empty())
        candidates.push_back(tree / "resources" / "addons");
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

std::vector<KGAddonRecord> KGAddonStore::loadBundledAddons(Refusals& refused) const {
    // The program's own folder may be a tree of links (a package's); the copies in the add-ons
    // folder are the person's to change, so links there are not followed.
    std::vector<fs::path> shipped;
    if (bundledFolder_) shipped = manifestFiles(*bundledFolder_, false);
    syncBundledAddonsToApplicationSupport();
    std::set<fs::path> seen(shipped.begin(), shipped.end());
    std::vector<fs::path> copies;
    for (const auto& path : manifestFiles(officialDirectory(), true))
        if (seen.insert(path).second) copies.push_back(path);
    auto records = readAll(shipped, KGAddonOrigin::bundled, true, refused);
    for (auto& record : readAll(copies, KGAddonOrigin::bundled, false, refused))
        records.push_back(std::move(record));
    return records;
}

std::vector<KGAddonRecord> KGAddonStore::loadUserAddons(Refusals& refused) const {
    return readAll(manifestFiles(userDirectory(), true), KGAddonOrigin::user, false, refused);
}

void KGAddonStore::reportRefusals(Refusals refused) {
    for (const auto& [path, refusal] : refused) {
        auto before = refused_.find(path);
        if (before != refused_.end() && before->second == refusal) continue;
        const std::string why =
            refusal == Refusal::symbolicLink ? "it is a symbolic link" : "it is larger than 64 KiB";
        QELLog::note("[qel] add-ons: skipped " + logSafeField(path.string()) + ": " + why);
    }
    refused_ = std::move(refused);
}

void KGAddonStore::refresh() {
    ensureAddonsDirectoryExists();
    std::map<std::string, KGAddonRecord> byID;
    Refusals refused;
    for (auto& record : loadBundledAddons(refused))
        byID.insert_or_assign(record.id(), std::move(record));
    for (auto& record : loadUserAddons(refused))
        byID.insert_or_assign(record.id(), std::move(record));
    reportRefusals(std::move(refused));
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
