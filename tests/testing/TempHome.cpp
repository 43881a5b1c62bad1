#include "testing/TempHome.h"

#include "platform/UserDefaults.h"

#include <cstdlib>
#include <stdexcept>

#include <sys/stat.h>

namespace lumivane::testkit {

std::filesystem::path makeTempFolder(const std::string& prefix) {
    std::error_code error;
    const auto base = std::filesystem::temp_directory_path(error);
    if (error) return {};
    std::string name = (base / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(name.data())) return {};
    return name;
}

namespace {
std::filesystem::path makeTempDir(const char* prefix) {
    auto folder = makeTempFolder(prefix);
    if (folder.empty()) throw std::runtime_error("mkdtemp failed");
    return folder;
}

const char* const kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                                  "XDG_CACHE_HOME"};
} // namespace

TempHome::TempHome() : root_(makeTempDir("lumivane-home-")) {
    for (const char* name : kVariables) {
        const char* old = std::getenv(name);
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    ::setenv("HOME", root_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / ".local/share").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root_ / ".local/state").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root_ / ".cache").c_str(), 1);
    UserDefaults::setStandard(nullptr);
}

TempHome::~TempHome() {
    for (const auto& [name, value] : saved_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    UserDefaults::setStandard(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

void useRuntimeFolderOf(const TempHome& home) {
    const auto runtime = home.root() / "runtime";
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

TempDir::TempDir() : path_(makeTempDir("lumivane-test-")) {}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

} // namespace lumivane::testkit
