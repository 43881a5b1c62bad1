#include "model/QELIntentRules.h"
#include "model/QELPictureRules.h"

#include <algorithm>

namespace lumivane::QELIntentRules {

namespace {

using K = QELPhase::Kind;
using Plan = ConnectPlan;

std::optional<QELReceiver> listedWith(const std::vector<QELReceiver>& listed, const std::string& key) {
    auto found =
        std::find_if(listed.begin(), listed.end(), [&](const QELReceiver& r) { return r.id == key; });
    if (found == listed.end()) return std::nullopt;
    return *found;
}

} // namespace

ConnectPlan connectPlan(const std::optional<std::string>& asked, const QELPhase& phase,
                        const std::optional<QELReceiver>& target, const std::vector<QELReceiver>& listed) {
    if (phase.kind() == K::receiverUsesOwnDesktop) {
        // Only another listed receiver can be used while this one shows its own desktop.
        if (!asked) return Plan::of(Plan::Kind::refuseWithStatus);
        if (phase.receiver() && phase.receiver()->id == *asked) return Plan::of(Plan::Kind::refuseWithStatus);
        if (auto other = listedWith(listed, *asked)) return Plan::connect(*other);
        return Plan::of(Plan::Kind::refuseWithStatus);
    }
    if (phase.kind() == K::needsPermission) return Plan::of(Plan::Kind::refuseWithStatus);

    std::optional<QELReceiver> candidate;
    if (asked) {
        candidate = listedWith(listed, *asked);
        if (!candidate) return Plan::of(Plan::Kind::noIMac);
    } else if (target) {
        candidate = target;
    } else if (listed.empty()) {
        return Plan::of(Plan::Kind::noIMac);
    } else if (listed.size() > 1) {
        return Plan::of(Plan::Kind::chooseIMac);
    } else {
        candidate = listed.front();
    }

    switch (phase.kind()) {
    case K::connecting:
    case K::connected:
    case K::security: {
        const auto& busy = phase.receiver();
        if (busy && busy->id != candidate->id) return Plan::replace(*candidate);
        return Plan::of(Plan::Kind::nothing);
    }
    default:
        return Plan::connect(*candidate);
    }
}

bool offers(KGDisplayCapturePreset preset,
            const std::optional<std::vector<KGDisplayCapturePreset>>& choices) {
    if (!choices) return true;
    return std::find(choices->begin(), choices->end(), preset) != choices->end();
}

std::optional<std::vector<KGDisplayCapturePreset>> shortcutPictures(std::optional<int> panelWidth) {
    if (!panelWidth) return std::nullopt;
    return QELPictureRules::offered(panelWidth);
}

} // namespace lumivane::QELIntentRules
