#include "BeforeRename.h"

#include <cstdio>
#include <fcntl.h>
#include <mutex>

namespace lumivane::testkit {

namespace {
std::mutex stepLock;
std::function<void(const std::filesystem::path&)>& currentStep() {
    static std::function<void(const std::filesystem::path&)> step;
    return step;
}
} // namespace

BeforeRename::BeforeRename(std::function<void(const std::filesystem::path&)> step) {
    std::lock_guard lock(stepLock);
    currentStep() = std::move(step);
}

BeforeRename::~BeforeRename() {
    std::lock_guard lock(stepLock);
    currentStep() = nullptr;
}

} // namespace lumivane::testkit

extern "C" int rename(const char* from, const char* to) noexcept {
    std::function<void(const std::filesystem::path&)> step;
    {
        std::lock_guard lock(lumivane::testkit::stepLock);
        step = lumivane::testkit::currentStep();
    }
    if (step) step(from);
    return ::renameat(AT_FDCWD, from, AT_FDCWD, to);
}
