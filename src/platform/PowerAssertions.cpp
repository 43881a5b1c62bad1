#include "platform/PowerAssertions.h"

#include "platform/ReplaceableShared.h"
#include "platform/linux/DBusPowerAssertions.h"

namespace lumivane {

namespace {
ReplaceableShared<PowerAssertions>& sharedAssertions() {
    static ReplaceableShared<PowerAssertions> instance(
        [] { return std::make_shared<DBusPowerAssertions>(); });
    return instance;
}
} // namespace

std::shared_ptr<PowerAssertions> PowerAssertions::shared() {
    return sharedAssertions().get();
}

std::shared_ptr<PowerAssertions> PowerAssertions::setShared(std::shared_ptr<PowerAssertions> assertions) {
    return sharedAssertions().replace(std::move(assertions));
}

} // namespace lumivane
