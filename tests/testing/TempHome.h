#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace lumivane::testkit {

// A new folder <prefix>XXXXXX under TMPDIR (std::filesystem::temp_directory_path), only its
// owner's; empty when it cannot be made. Whoever asked for it removes it.
std::filesystem::path makeTempFolder(const std::string& prefix);

// A fresh HOME with its own XDG folders for as long as the object lives; the previous values
// come back afterwards and the folder is removed. The standard user defaults are reset so they
// load from the new folder.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

// This process's XDG_RUNTIME_DIR from now on: the folder "runtime" of `home`, only its owner's.
// Without one Qt and the program make runtime folders of their own in TMPDIR, and leave them.
void useRuntimeFolderOf(const TempHome& home);

// A temporary folder removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace lumivane::testkit
