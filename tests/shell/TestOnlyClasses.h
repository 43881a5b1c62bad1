#pragma once
// The classes test-only code defines, as the compiler names them, so a test can look for them in
// the built program's symbols.
#include <filesystem>
#include <string>
#include <vector>

namespace lumivane::testkit {

// A class as the compiler names its members: the namespaces and enclosing classes, then the
// class, each with its length ("8lumivane7testkit10XvfbServer", "8lumivane9FakeClock3Key").
struct TestOnlyClass {
    std::string name;
    std::string mangled;
    std::string file;
};

// The classes `source` defines inside named namespaces, at any indentation, and the classes nested
// in those; not a class of an anonymous namespace (no other file reaches it, and its name is its
// file's own), nor one local to a function. Comments, literals and preprocessor lines are no code.
std::vector<TestOnlyClass> classesDefinedIn(const std::string& source, const std::string& file);

// The same for every header and source file under `folders`, with the file's path relative to the
// source tree.
std::vector<TestOnlyClass> classesDefinedUnder(const std::vector<std::filesystem::path>& folders);

} // namespace lumivane::testkit
