#pragma once
#include "support/RawValueEnum.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane {

enum class KGAddonCapability { networkLink, audioRelay, inputDockstation };

template <> struct EnumCases<KGAddonCapability> {
    static constexpr std::array<std::pair<KGAddonCapability, std::string_view>, 3> kCases{{
        {KGAddonCapability::networkLink, "network-link"},
        {KGAddonCapability::audioRelay, "audio-relay"},
        {KGAddonCapability::inputDockstation, "input-dockstation"},
    }};
};

enum class KGAddonOrigin { bundled, user };

template <> struct EnumCases<KGAddonOrigin> {
    static constexpr std::array<std::pair<KGAddonOrigin, std::string_view>, 2> kCases{{
        {KGAddonOrigin::bundled, "bundled"},
        {KGAddonOrigin::user, "user"},
    }};
};

// One add-on manifest file: what it is and which capabilities it grants.
struct KGAddonManifest {
    std::string id;
    std::string name;
    std::string version;
    std::string summary;
    std::optional<std::string> author;
    std::optional<std::string> websiteURL;
    std::optional<std::string> documentationURL;
    std::optional<std::string> minimumSenderVersion;
    std::vector<KGAddonCapability> capabilities;
    bool experimental = false;
    bool defaultEnabled = false;

    bool operator==(const KGAddonManifest&) const = default;

    // Strict: a missing or mistyped required key, or an unknown capability, rejects the whole file.
    static std::optional<KGAddonManifest> decode(std::string_view json);
    std::string encode() const;
};

struct KGAddonRecord {
    KGAddonManifest manifest;
    KGAddonOrigin origin = KGAddonOrigin::bundled;
    std::filesystem::path sourceURL;

    const std::string& id() const { return manifest.id; }
    bool operator==(const KGAddonRecord&) const = default;
};

// Dotted versions compared piece by piece; a piece that is not a number counts as 0 and missing
// pieces as 0, so 1.0.1 equals 1.0.1.0. Negative: lhs is older.
int compareAddonVersion(std::string_view lhs, std::string_view rhs);

} // namespace lumivane
