#pragma once
#include "model/QELPhase.h"
#include "model/QELReceiver.h"
#include "support/KGDisplayCapturePreset.h"

#include <optional>
#include <string>
#include <vector>

namespace lumivane {

// The pure rules behind the shortcut entry points of the model.
namespace QELIntentRules {

// What a "use the receiver as display" request comes to in the current phase.
struct ConnectPlan {
    enum class Kind { connect, replace, nothing, refuseWithStatus, noIMac, chooseIMac };
    Kind kind = Kind::nothing;
    // connect and replace: the receiver to connect to.
    std::optional<QELReceiver> receiver;

    static ConnectPlan connect(QELReceiver r) { return {Kind::connect, std::move(r)}; }
    static ConnectPlan replace(QELReceiver r) { return {Kind::replace, std::move(r)}; }
    static ConnectPlan of(Kind kind) { return {kind, std::nullopt}; }
    bool operator==(const ConnectPlan&) const = default;
};

// Receiver keys compare as exact strings; the listed receiver with a key is the first one.
ConnectPlan connectPlan(const std::optional<std::string>& asked, const QELPhase& phase,
                        const std::optional<QELReceiver>& target, const std::vector<QELReceiver>& listed);

// Absent choices offer everything; an empty list offers nothing.
bool offers(KGDisplayCapturePreset preset, const std::optional<std::vector<KGDisplayCapturePreset>>& choices);

// The pictures a shortcut may ask for on a panel of this width; absent when the width is unknown,
// which offers every picture.
std::optional<std::vector<KGDisplayCapturePreset>> shortcutPictures(std::optional<int> panelWidth);

} // namespace QELIntentRules

} // namespace lumivane
