#include "platform/ServiceBrowser.h"

#include "platform/PlatformBackends.h"

#include <algorithm>

namespace lumivane {

std::unique_ptr<ServiceBrowser> ServiceBrowser::make() {
    return makeInstalledBackend(&PlatformBackends::serviceBrowser, "ServiceBrowser");
}

namespace TXTRecord {

std::map<std::string, std::vector<uint8_t>> dictionary(const std::vector<uint8_t>& data) {
    std::map<std::string, std::vector<uint8_t>> out;
    size_t at = 0;
    while (at < data.size()) {
        const size_t length = data[at++];
        if (length > data.size() - at) break;
        auto begin = data.begin() + static_cast<std::ptrdiff_t>(at);
        auto end = begin + static_cast<std::ptrdiff_t>(length);
        at += length;
        auto equals = std::find(begin, end, uint8_t('='));
        std::string key(begin, equals);
        if (key.empty()) continue;
        std::vector<uint8_t> value;
        if (equals != end) value.assign(equals + 1, end);
        out.emplace(std::move(key), std::move(value)); // the first of a repeated key stays
    }
    return out;
}

std::vector<uint8_t> data(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<uint8_t> out;
    for (const auto& [key, value] : entries) {
        std::string entry = key + "=" + value;
        if (entry.size() > 255) entry.resize(255);
        out.push_back(static_cast<uint8_t>(entry.size()));
        out.insert(out.end(), entry.begin(), entry.end());
    }
    return out;
}

} // namespace TXTRecord

} // namespace lumivane
