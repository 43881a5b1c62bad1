#include "platform/PowerAssertions.h"

#include "platform/PlatformBackends.h"
#include "platform/ReplaceableShared.h"

namespace lumivane {

namespace {
ReplaceableShared<PowerAssertions>& sharedAssertions() {
    static ReplaceableShared<PowerAssertions> instance(
        [] { return makeInstalledBackend(&PlatformBackends::powerAssertions, "PowerAssertions"); });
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
