#include "shell/LeakCheckModules.h"

#include "platform/LeakCheckBuild.h"

#ifdef LUMIVANE_LEAK_CHECK_AT_EXIT
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>
#endif

namespace lumivane {

#ifdef LUMIVANE_LEAK_CHECK_AT_EXIT

void keepLoadedModulesForLeakCheck() {
    // Named first, opened after: dlopen inside the walk would take the loader's lock it holds.
    std::vector<std::string> names;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
            return 0;
        },
        &names);
    for (const auto& name : names) {
        // RTLD_NOLOAD opens only what is loaded already; RTLD_NODELETE keeps it to the process's
        // end, whatever closes it later, so the handle can go at once.
        if (void* handle = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) ::dlclose(handle);
    }
}

#else

void keepLoadedModulesForLeakCheck() {}

#endif

} // namespace lumivane
