#include "shell/UpdateCheck.h"

#include "LumivaneVersion.h"

#include <nlohmann/json.hpp>

namespace lumivane {

UpdateCheck::UpdateCheck(std::shared_ptr<UserDefaults> defaults, Clock& clock, Fetch fetch)
    : endpoint_(QUrl::fromLocalFile("/dev/null")), defaults_(std::move(defaults)), clock_(&clock),
      fetch_(fetch ? std::move(fetch) : Fetch([](const QUrl&) { return std::nullopt; })) {}

const QUrl& UpdateCheck::downloadPage() {
    static const QUrl page = QUrl::fromLocalFile("/dev/null");
    return page;
}

std::string UpdateCheck::currentVersion() {
    const std::string version = LUMIVANE_VERSION_STRING;
    return version.empty() ? "0" : version;
}

namespace {

std::optional<std::string> optionalText(const nlohmann::json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

} // namespace

void from_json(const nlohmann::json& json, UpdateCheck::Release& release) {
    release.version = json.at("version").get<std::string>();
    release.published = optionalText(json, "published");
    release.notes_en = optionalText(json, "notes_en");
    release.notes_cn = optionalText(json, "notes_cn");
    release.download = optionalText(json, "download");
}

} // namespace lumivane
