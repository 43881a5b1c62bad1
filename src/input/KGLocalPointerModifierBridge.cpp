#include "input/KGLocalPointerModifierBridge.h"

#include "support/KGInputDebugLog.h"

namespace lumivane {

KGLocalPointerModifierBridge::KGLocalPointerModifierBridge(Parts parts) : parts_(std::move(parts)) {
    if (!parts_.permissions) parts_.permissions = Permissions::shared();
}

void KGLocalPointerModifierBridge::log(std::string line) const {
    if (parts_.log)
        parts_.log(std::move(line));
    else
        KGInputDebugLog::log(std::move(line));
}

void KGLocalPointerModifierBridge::update(uint64_t flags) {
    modifiers_.remoteFlags = flags & KGLocalPointerModifiers::kMask;
    if (modifiers_.remoteFlags == 0) {
        active_ = false;
        return;
    }
    if (active_) return; // the new flags count from the next event
    // Watching local clicks needs what injecting needs; a refusal is retried on the next update.
    if (!parts_.permissions->granted(Permissions::Kind::accessibility)) {
        log(kUnavailableLine);
        return;
    }
    active_ = true;
    log(kActiveLine);
}

void KGLocalPointerModifierBridge::handle(MouseEvent& event) {
    if (!active_) return;
    const bool changed = modifiers_.apply(event);
    const bool detailed = parts_.detailed ? parts_.detailed() : KGInputDebugLog::detailed();
    if (changed && event.type == MouseEventType::leftMouseDown && detailed)
        log(kClickLinePrefix + std::to_string(modifiers_.remoteFlags));
}

} // namespace lumivane
