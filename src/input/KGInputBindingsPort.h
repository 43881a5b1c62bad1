#pragma once
#include "session/KGInputBinding.h"

#include <functional>
#include <vector>

namespace lumivane {

// Where a bindings editor reads and writes one session's list, without holding the session: a
// read of a session that has gone is empty and a write to it does nothing.
struct KGInputBindingsPort {
    std::function<std::vector<KGInputBinding>()> read;
    std::function<void(std::vector<KGInputBinding>)> write;
};

} // namespace lumivane
