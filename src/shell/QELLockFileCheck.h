#pragma once
#include <cstddef>
#include <filesystem>
#include <string>

namespace lumivane {

// QLockFile reads the file at its path to tell a stale lock from a live one, blocking and without a
// bound: a FIFO there holds the start for ever, a link to /dev/zero or a huge file fills memory.
// Only this user's starts write in the private runtime folder, and a lock they write is a few
// short lines: anything else at the lock's path is no lock of theirs, and goes before QLockFile
// looks at it.
namespace QELLockFileCheck {

inline constexpr size_t kMaxLockBytes = 4096;

struct Outcome {
    std::string removed; // what stood there and went, for a line that says so; empty: nothing
    std::string error;   // what stands there and could not go; empty: the lock may be taken
};

// A link goes itself, never what it leads to.
Outcome clear(const std::filesystem::path& lock);

} // namespace QELLockFileCheck
} // namespace lumivane
