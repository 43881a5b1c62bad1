// Every file under src/ includes only what its layer may: the layers stand in one order
// (platform, secure, support, link, session, input, service, model, intents, ui, console, shell),
// no layer reaches a higher one, and the windows, the console and the intents reach the engine only
// through the model. The backends alone include the desktop's libraries (X11, PulseAudio,
// PipeWire) and no file of the program includes a test double. docs/ARCHITECTURE.md tells the
// rules; this table is where they are kept.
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
        // The tray asks the panel's watcher on the bus by the platform's one rule for a reply.
        {"ui/menu",
         plus({"ui", "intents", "model", "support", "link/QELPairedReceiver.h", "platform/DBusAnswer.h"},
              kViewPlatform)},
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

// The desktop's libraries, by the first folder of their headers: X11 (Xlib and xcb), PulseAudio,
// PipeWire and its SPA. Only the backends speak to them.
const std::vector<std::string> kDesktopLibraries = {"X11", "xcb", "pulse", "pipewire", "spa"};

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

bool holds(const std::vector<std::string>& folders, const std::string& file) {
    return std::any_of(folders.begin(), folders.end(),
                       [&](const std::string& folder) { return within(file, folder); });
}

// What is wrong with `named`, an include of src/<path> (the file at `file` under `root`): one
// line per rule it breaks, none when it may include it.
std::vector<std::string> brokenRules(const fs::path& root, const fs::path& file, const std::string& path,
                                     const std::string& named) {
    std::vector<std::string> broken;
    const std::string library = named.substr(0, named.find('/'));
    if (library != named && holds(kDesktopLibraries, library) && !holds(kBackends, path))
        broken.push_back("a library of the desktop, which only the backends (" + joined(kBackends) +
                         ") include");
    const std::string header = projectHeader(root, file, named);
    if (header.empty()) return broken;
    if (holds(kTestOnly, header) && !holds(kTestOnly, path))
        broken.push_back("a test double the program is built without");
    if (holds(kBackends, header) && !holds(kChoosesBackends, path))
        broken.push_back("a backend: the interfaces reach theirs through platform/PlatformBackends.h");
    const Layer* layer = layerOf(path);
    const std::string stem = fs::path(path).replace_extension().generic_string();
    const bool allowed = !layer || holds(layer->mayInclude, header) ||
                         std::any_of(exceptions().begin(), exceptions().end(), [&](const Exception& e) {
                             return e.file == stem && e.header == header;
                         });
    if (!allowed) broken.push_back(layer->folder + " may include " + joined(layer->mayInclude));
    return broken;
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
        std::ifstream in(entry.path());
        std::string line;
        std::smatch match;
        for (int number = 1; std::getline(in, line); ++number) {
            if (line.find("include") == std::string::npos || !std::regex_search(line, match, include))
                continue;
            for (const auto& rule : brokenRules(root, entry.path(), path, match[1].str()))
                ADD_FAILURE() << "src/" << path << ":" << number << " includes <" << match[1].str()
                              << ">: " << rule;
        }
    }
    EXPECT_GT(files, 100) << root;
}

// The rules themselves, on includes that keep them and includes that break them.
TEST(LayerIncludes, TheRulesTellTheBackendsLibrariesAndDoublesApart) {
    const fs::path root = (lumivane::testkit::sourceFolder() / "src").lexically_normal();
    struct Case {
        std::string path;
        std::string named;
        size_t broken;
    };
    const Case cases[] = {
        {"platform/linux/XcbKeyGrab.cpp", "xcb/xcb.h", 0},
        {"platform/linux/PulseAudioCapture.cpp", "pulse/simple.h", 0},
        {"platform/wayland/PipeWireFeed.cpp", "pipewire/pipewire.h", 0},
        {"platform/wayland/PipeWireFeed.cpp", "spa/param/video/format-utils.h", 0},
        {"platform/Clock.cpp", "X11/Xlib.h", 1},
        {"input/KGInputRelayController.cpp", "xcb/xcb.h", 1},
        {"session/KGSoundRelay.cpp", "pulse/simple.h", 1},
        {"shell/main.cpp", "pipewire/pipewire.h", 1},
        {"model/QELBrightness.cpp", "spa/utils/defs.h", 1},
        {"platform/Clock.h", "span", 0}, // a standard header, however like a library's it reads
        {"service/KGSenderAutomation.cpp", "platform/sim/FakeClock.h", 1},
        {"platform/sim/FakeClock.cpp", "platform/sim/FakeClock.h", 0},
        {"input/KGInputRelayController.cpp", "platform/linux/X11InputFeed.h", 1},
        {"shell/main.cpp", "platform/linux/LinuxBackends.h", 0},
        {"platform/Clock.cpp", "session/KGDisplayArrangement.h", 1},
    };
    for (const auto& c : cases) {
        const auto broken = brokenRules(root, root / c.path, c.path, c.named);
        EXPECT_EQ(broken.size(), c.broken) << c.path << " includes <" << c.named << ">: " << joined(broken);
    }
}
