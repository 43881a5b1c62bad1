#pragma once
#include "platform/DisplaySystem.h"
#include "platform/UserDefaults.h"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace lumivane {

// Remembers the mode a person picks for a virtual display, per receiver, in the user defaults:
// whenever a tracked display's mode is set, its current mode is stored under "kg.displayMode."
// followed by the display's key. Main thread only.
class KGVirtualDisplayModeMemory {
public:
    struct Choice {
        int64_t pointWidth = 0;
        int64_t pointHeight = 0;
        int64_t pixelWidth = 0;
        int64_t pixelHeight = 0;
        double refreshRate = 0;
        bool operator==(const Choice&) const = default;
    };

    // Null members follow the process-wide display system and the standard defaults at each use.
    explicit KGVirtualDisplayModeMemory(std::shared_ptr<DisplaySystem> displays = nullptr,
                                        UserDefaults* defaults = nullptr);
    ~KGVirtualDisplayModeMemory();
    KGVirtualDisplayModeMemory(const KGVirtualDisplayModeMemory&) = delete;
    KGVirtualDisplayModeMemory& operator=(const KGVirtualDisplayModeMemory&) = delete;

    static KGVirtualDisplayModeMemory& shared();

    const std::string defaultsPrefix = "kg.displayMode.";

    std::optional<Choice> load(const std::string& key) const;
    // Registers the reconfiguration callback on first use, then maps the display to the key.
    void track(DisplayID display, const std::string& key);
    void untrack(DisplayID display);
    void handleReconfiguration(DisplayID display, uint32_t flags);

    const std::map<DisplayID, std::string>& tracked() const { return tracked_; }
    bool registered() const { return registered_; }

private:
    DisplaySystem& displays() const;
    UserDefaults& defaults() const;

    std::shared_ptr<DisplaySystem> displays_;
    UserDefaults* defaults_;
    std::map<DisplayID, std::string> tracked_;
    bool registered_ = false;
    // The system that holds the callback (the callback outlives nothing it points to).
    std::shared_ptr<DisplaySystem> registeredWith_;
    int token_ = 0;
    std::shared_ptr<KGVirtualDisplayModeMemory*> alive_ = std::make_shared<KGVirtualDisplayModeMemory*>(this);
};

void to_json(nlohmann::json& j, const KGVirtualDisplayModeMemory::Choice& c);
void from_json(const nlohmann::json& j, KGVirtualDisplayModeMemory::Choice& c);

} // namespace lumivane
