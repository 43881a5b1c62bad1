// Every file under src/ includes only what its layer may: the layers stand in one order
// (platform, secure, support, link, session, input, service, model, intents, ui, console, shell),
// no layer reaches a higher one, and the windows, the console and the intents reach the engine only
// through the model. docs/ARCHITECTURE.md tells the rules; this table is where they are kept.
#include "testing/BuildPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Layer {
    // A folder under src/ (a file belongs to the longest folder that holds it).
    std::string folder;
    // Folders, or single headers, its files may include; a folder allows everything under it.
    std::vector<std::string> mayInclude;
};

// The main-thread hop, settings page names and the desktop's colour scheme are every view's;
// the rest of the platform, the sessions and the service are the model's alone.
const std::vector<std::string> kViewPlatform = {"platform/MainThread.h", "platform/SettingsPage.h",
                                                "platform/DesktopColorScheme.h"};

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<Layer>& layers() {
    static const std::vector<Layer> table = {
        {"platform", {"platform"}},
        // The C library keeps its items in the keychain's C interface and shows peers' names by
        // the log's rule, and knows nothing else.
        {"secure", {"secure", "platform/Keychain.h", "platform/LogSafeText.h"}},
        {"support", {"support", "platform"}},
        {"link", {"link", "secure", "support", "platform"}},
        // Sessions speak through the secure link, never to the C library itself.
        {"session", {"session", "link", "support", "platform"}},
        {"input", {"input", "session", "link", "support", "platform"}},
        {"service", {"service", "input", "session", "link", "support", "platform"}},
        {"model", {"model", "service", "input", "session", "link", "support", "platform"}},
        {"intents", {"intents", "model", "support", "platform/UnifiedLog.h"}},
        // The kit is what every window builds on, so it knows no window.
        {"ui/kit", plus({"ui/kit", "model", "support"}, kViewPlatform)},
        // A paired receiver is a plain record the model lists.
        {"ui", plus({"ui", "intents", "model", "support", "link/QELPairedReceiver.h"}, kViewPlatform)},
        {"console", plus({"console", "ui", "model", "support"}, kViewPlatform)},
        // The program puts everything together.
        {"shell",
         {"shell", "console", "ui", "intents", "model", "service", "input", "session", "link", "support",
          "platform"}},
    };
    return table;
}

// The test doubles: built only into the tests, so no file of the program includes them.
const std::vector<std::string> kTestOnly = {"platform/sim"};

// The backends, chosen once at start (platform/PlatformBackends.h): only the backends themselves
// and the program's main, which installs them, include their headers; an interface never does.
const std::vector<std::string> kBackends = {"platform/linux", "platform/wayland"};
const std::vector<std::string> kChoosesBackends = {"platform/linux", "platform/wayland", "shell/main.cpp"};

struct Exception {
    std::string file; // relative to src/, without its extension
    std::string header;
};

// Files that may include one header more than their layer, each for a reason.
const std::vector<Exception>& exceptions() {
    static const std::vector<Exception> list = {
        // The appearance reads the stored choice before any model exists.
        {"ui/kit/QELAppearance", "platform/UserDefaults.h"},
    };
    return list;
}

bool within(const std::string& path, const std::string& folderOrFile) {
    return path == folderOrFile ||
           (path.size() > folderOrFile.size() && path.compare(0, folderOrFile.size(), folderOrFile) == 0 &&
            path[folderOrFile.size()] == '/');
}

const Layer* layerOf(const std::string& path) {
    const Layer* best = nullptr;
    for (const Layer& layer : layers())
        if (within(path, layer.folder) && (!best || layer.folder.size() > best->folder.size())) best = &layer;
    return best;
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

// The project header an include names, relative to src/ (a folder-relative include resolved
// against the including file); empty for anything outside src/.
std::string projectHeader(const fs::path& root, const fs::path& file, const std::string& named) {
    const std::string first = named.substr(0, named.find('/'));
    if (named.find('/') != std::string::npos && layerOf(first) && layerOf(first)->folder == first)
        return fs::path(named).lexically_normal().generic_string();
    const fs::path beside = (file.parent_path() / named).lexically_normal();
    if (!fs::exists(beside)) return {};
    const std::string relative = beside.lexically_relative(root).generic_string();
    return relative.rfind("..", 0) == 0 ? std::string() : relative;
}

} // namespace

TEST(LayerIncludes, EveryFileIncludesOnlyWhatItsLayerMay) {
    const fs::path root = (lumivane::testkit::sourceFolder() / "src").lexically_normal();
    const std::regex include(R"(^\s*#\s*include\s*[<"]([^">]+)[">])");
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string extension = entry.path().extension().string();
        if (extension != ".h" && extension != ".cpp" && extension != ".c" && extension != ".in") continue;
        ++files;
        const std::string path = entry.path().lexically_relative(root).generic_string();
        const Layer* layer = layerOf(path);
        if (!layer) {
            ADD_FAILURE() << "src/" << path << " lies in no layer of this test's table";
            continue;
        }
        const std::string stem = fs::path(path).replace_extension().generic_string();
        std::ifstream in(entry.path());
        std::string line;
        std::smatch match;
        for (int number = 1; std::getline(in, line); ++number) {
            if (line.find("include") == std::string::npos || !std::regex_search(line, match, include))
                continue;
            const std::string header = projectHeader(root, entry.path(), match[1].str());
            if (header.empty()) continue;
            const bool doubleOfTheTests =
                std::any_of(kTestOnly.begin(), kTestOnly.end(), [&](const std::string& only) {
                    return within(header, only) && !within(path, only);
                });
            EXPECT_FALSE(doubleOfTheTests) << "src/" << path << ":" << number << " includes \"" << header
                                           << "\", a test double the program is built without";
            const auto holds = [](const std::vector<std::string>& folders, const std::string& file) {
                return std::any_of(folders.begin(), folders.end(),
                                   [&](const std::string& folder) { return within(file, folder); });
            };
            EXPECT_FALSE(holds(kBackends, header) && !holds(kChoosesBackends, path))
                << "src/" << path << ":" << number << " includes \"" << header
                << "\", a backend: the interfaces reach theirs through platform/PlatformBackends.h";
            const bool allowed =
                std::any_of(layer->mayInclude.begin(), layer->mayInclude.end(),
                            [&](const std::string& rule) { return within(header, rule); }) ||
                std::any_of(exceptions().begin(), exceptions().end(),
                            [&](const Exception& e) { return e.file == stem && e.header == header; });
            EXPECT_TRUE(allowed) << "src/" << path << ":" << number << " includes \"" << header << "\"; "
                                 << layer->folder << " may include " << joined(layer->mayInclude);
        }
    }
    EXPECT_GT(files, 100) << root;
}
