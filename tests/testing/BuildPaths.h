#pragma once
#include <filesystem>
#include <string>

// Where the build folder and its checkout are, found at run time from the test binary's own
// place (<build>/bin/<test>), never compiled in: a fresh clone's compiles then carry no path of
// their own and hit a compiler cache another clone filled.
namespace lumivane::testkit {

// The build folder the running binary belongs to.
std::filesystem::path buildFolder();

// The checkout the build folder was configured from (recorded by CMake in
// <build>/share/lumivane/source-tree); empty when that file is missing.
std::filesystem::path sourceFolder();

// A program or helper built beside the tests: <build>/bin/<name>.
std::string builtProgram(const std::string& name);

// The program's icon in the checkout, which window tests set as the program does.
std::string iconFile();

} // namespace lumivane::testkit
