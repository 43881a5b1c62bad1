#pragma once
#include "platform/SystemSettings.h"

#include <string>
#include <vector>

namespace lumivane {

// Keeps every URL and page it was asked to open; a page opens while `installed` says so.
class RecordedSystemSettings final : public SystemSettings {
public:
    bool open(SettingsPage page) override {
        pages.push_back(page);
        return installed;
    }
    void openURL(const std::string& url) override { opened.push_back(url); }
    std::vector<std::string> opened;
    std::vector<SettingsPage> pages;
    bool installed = true;
};

} // namespace lumivane
