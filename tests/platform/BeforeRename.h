#pragma once
#include <filesystem>
#include <functional>

namespace lumivane::testkit {

// Runs `step` just before each rename(2) of this test process while it lives, with the name being
// renamed: the moment a file written aside replaces its target (platform/AtomicFile.h). The test
// binary that compiles BeforeRename.cpp defines rename itself, so the program's own calls, linked
// into it, come here first and then rename as usual. One at a time.
class BeforeRename {
public:
    explicit BeforeRename(std::function<void(const std::filesystem::path& from)> step);
    ~BeforeRename();
    BeforeRename(const BeforeRename&) = delete;
    BeforeRename& operator=(const BeforeRename&) = delete;
};

} // namespace lumivane::testkit
