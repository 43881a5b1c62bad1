#pragma once
#include <memory>
#include <string>
#include <vector>

namespace lumivane {

// The desktop's settings panes, addressed by the macOS pane URLs the engine uses
// ("x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture", ...). Opening
// reports nothing: a pane that cannot be shown is only logged. Main thread only.
class SystemSettings {
public:
    virtual ~SystemSettings() = default;
    virtual void openURL(const std::string& url) = 0;

    static std::shared_ptr<SystemSettings> shared();
    static std::shared_ptr<SystemSettings> setShared(std::shared_ptr<SystemSettings> settings);
};

// Keeps every URL it was asked to open.
class RecordedSystemSettings final : public SystemSettings {
public:
    void openURL(const std::string& url) override { opened.push_back(url); }
    std::vector<std::string> opened;
};

} // namespace lumivane
