#pragma once
#include "platform/Permissions.h"

#include <memory>

namespace lumivane {

// Screen recording of the screen the desktop portal shares is the person's to allow, in the
// desktop's own dialog when the capture starts: it counts as granted here. Every other question
// goes to the permissions that were in place (the X server's, reached through XWayland).
class PortalPermissions final : public Permissions {
public:
    explicit PortalPermissions(std::shared_ptr<Permissions> others) : others_(std::move(others)) {}
    void request(Kind kind) override {
        if (others_) others_->request(kind);
    }

protected:
    bool check(Kind kind, const std::string& display) override;

private:
    std::shared_ptr<Permissions> others_;
};

} // namespace lumivane
