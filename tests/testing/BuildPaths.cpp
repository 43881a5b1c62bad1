#include "testing/BuildPaths.h"

#include <fstream>

namespace lumivane::testkit {

std::filesystem::path buildFolder() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return self.parent_path().parent_path();
}

std::filesystem::path sourceFolder() {
    std::ifstream file(buildFolder() / "share" / "lumivane" / "source-tree");
    std::string line;
    std::getline(file, line);
    return line;
}

std::string builtProgram(const std::string& name) {
    return (buildFolder() / "bin" / name).string();
}

std::string iconFile() {
    return (sourceFolder() / "resources" / "icons" / "lumivane-sender.svg").string();
}

} // namespace lumivane::testkit
