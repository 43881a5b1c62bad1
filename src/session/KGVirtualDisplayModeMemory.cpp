#include "session/KGVirtualDisplayModeMemory.h"

#include "platform/MainThread.h"
#include "platform/UserDefaultsRecords.h"

namespace lumivane {

void to_json(nlohmann::json& j, const KGVirtualDisplayModeMemory::Choice& c) {
    j = nlohmann::json{{"pointWidth", c.pointWidth},
                       {"pointHeight", c.pointHeight},
                       {"pixelWidth", c.pixelWidth},
                       {"pixelHeight", c.pixelHeight},
                       {"refreshRate", c.refreshRate}};
}

void from_json(const nlohmann::json& j, KGVirtualDisplayModeMemory::Choice& c) {
    // All five are required, and the sizes must be whole numbers.
    const auto integer = [&](const char* key) {
        const auto& v = j.at(key);
        if (!v.is_number_integer()) throw nlohmann::json::type_error::create(302, "not an integer", &v);
        return v.get<int64_t>();
    };
    c.pointWidth = integer("pointWidth");
    c.pointHeight = integer("pointHeight");
    c.pixelWidth = integer("pixelWidth");
    c.pixelHeight = integer("pixelHeight");
    const auto& rate = j.at("refreshRate");
    if (!rate.is_number()) throw nlohmann::json::type_error::create(302, "not a number", &rate);
    c.refreshRate = rate.get<double>();
}

KGVirtualDisplayModeMemory::KGVirtualDisplayModeMemory(std::shared_ptr<DisplaySystem> displays,
                                                       UserDefaults* defaults)
    : displays_(std::move(displays)), defaults_(defaults) {}

KGVirtualDisplayModeMemory::~KGVirtualDisplayModeMemory() {
    if (registeredWith_) registeredWith_->removeReconfigurationCallback(token_);
}

KGVirtualDisplayModeMemory& KGVirtualDisplayModeMemory::shared() {
    // Lives for the whole process, like its callback registration.
    static auto* memory = new KGVirtualDisplayModeMemory;
    return *memory;
}

DisplaySystem& KGVirtualDisplayModeMemory::displays() const {
    if (displays_) return *displays_;
    return *DisplaySystem::current();
}

UserDefaults& KGVirtualDisplayModeMemory::defaults() const {
    return defaults_ ? *defaults_ : UserDefaults::standard();
}

std::optional<KGVirtualDisplayModeMemory::Choice>
KGVirtualDisplayModeMemory::load(const std::string& key) const {
    return defaults().decoded<Choice>(defaultsPrefix + key);
}

void KGVirtualDisplayModeMemory::track(DisplayID display, const std::string& key) {
    if (!registered_) {
        registered_ = true;
        registeredWith_ = displays_ ? displays_ : DisplaySystem::current();
        std::weak_ptr<KGVirtualDisplayModeMemory*> alive = alive_;
        // The notice does no work where it arrives: the memory lives on the main thread.
        token_ = registeredWith_->addReconfigurationCallback([alive](DisplayID id, uint32_t flags) {
            runOnMain([alive, id, flags] {
                if (auto self = alive.lock()) (*self)->handleReconfiguration(id, flags);
            });
        });
    }
    tracked_[display] = key;
}

void KGVirtualDisplayModeMemory::untrack(DisplayID display) {
    tracked_.erase(display);
}

void KGVirtualDisplayModeMemory::handleReconfiguration(DisplayID display, uint32_t flags) {
    if (!(flags & kDisplaySetModeFlag)) return;
    auto it = tracked_.find(display);
    if (it == tracked_.end()) return;
    auto mode = displays().currentMode(display);
    if (!mode) return;
    // Written in field order, as the record is declared.
    nlohmann::ordered_json j = {{"pointWidth", mode->width},
                                {"pointHeight", mode->height},
                                {"pixelWidth", mode->pixelWidth},
                                {"pixelHeight", mode->pixelHeight},
                                {"refreshRate", mode->refreshRate}};
    std::string text = j.dump();
    defaults().setData(defaultsPrefix + it->second, UserDefaults::Data(text.begin(), text.end()));
}

} // namespace lumivane
