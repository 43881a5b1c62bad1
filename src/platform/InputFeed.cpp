#include "platform/InputFeed.h"

#include "platform/PlatformBackends.h"

namespace lumivane {

std::unique_ptr<InputFeed> InputFeed::make() {
    return makeInstalledBackend(&PlatformBackends::inputFeed, "InputFeed");
}

} // namespace lumivane
