// The program keeps its libraries mapped for the leak check at exit (sanitizer builds only): a
// block that a library loaded at run time keeps in its globals still counts as held once the
// library is closed, as a GL driver's does after Qt's Wayland platform closes it.
#include "shell/LeakCheckModules.h"
#include "testing/BuildPaths.h"

#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

#include <dlfcn.h>

#include <cstdint>
#include <thread>

namespace lumivane {
namespace {

constexpr uintptr_t kFlipped = ~uintptr_t{0};

// A new block whose address is kept only flipped, which the check cannot read as a pointer to it.
[[gnu::noinline]] uintptr_t hiddenBlock() {
    return reinterpret_cast<uintptr_t>(new char[64]) ^ kFlipped;
}

// What calls left under the stack's top (the block's address among it) is gone before the check
// reads this thread's stack.
[[gnu::noinline]] void wipeStackBelowHere() {
    volatile char wipe[16384];
    for (auto& byte : wipe)
        byte = 0;
}

TEST(LeakCheckModules, ABlockAClosedLibraryKeepsInItsGlobalsIsNotReportedAsLeaked) {
    const std::string path = testkit::builtProgram("leak_check_holding_module.so");
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    auto keep = reinterpret_cast<void (*)()>(::dlsym(library, "holding_module_keep"));
    ASSERT_NE(keep, nullptr) << ::dlerror();
    // On a thread of its own, so no copy of the block's address is left on this one's stack.
    std::thread(keep).join();

    keepLoadedModulesForLeakCheck();
    ::dlclose(library);
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the library's block was reported as leaked";

    // The control: a block made on this thread, where the program makes its own, and held by
    // nothing is still reported, so the check above was one.
    const uintptr_t flipped = hiddenBlock();
    wipeStackBelowHere();
    EXPECT_NE(__lsan_do_recoverable_leak_check(), 0) << "a block held by nothing was not reported";
    delete[] reinterpret_cast<char*>(flipped ^ kFlipped);
}

} // namespace
} // namespace lumivane
