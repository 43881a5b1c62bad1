#pragma once
#include "platform/Permissions.h"

namespace lumivane {

// Everything granted unless overridden.
class GrantedPermissions final : public Permissions {
protected:
    bool check(Kind, const std::string&) override { return true; }
};

} // namespace lumivane
