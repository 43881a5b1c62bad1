#include "platform/PlatformBackends.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace lumivane {

namespace {
struct Installed {
    std::mutex mutex;
    std::optional<PlatformBackends> backends;
};

Installed& installed() {
    static auto* slot = new Installed; // defaults may still be made while the process ends
    return *slot;
}
} // namespace

void installPlatformBackends(PlatformBackends backends) {
    auto& slot = installed();
    std::lock_guard lock(slot.mutex);
    slot.backends = std::move(backends);
}

std::optional<PlatformBackends> installedPlatformBackends() {
    auto& slot = installed();
    std::lock_guard lock(slot.mutex);
    return slot.backends;
}

void missingPlatformBackend(const char* interface) {
    std::fprintf(stderr,
                 "lumivane: %s needs a backend, and none is installed: main() must call "
                 "installLinuxBackends() (platform/linux/LinuxBackends.h) first\n",
                 interface);
    std::fflush(stderr);
    std::abort();
}

} // namespace lumivane
