// The app end to end, as a person uses it: scripts/app-road starts the built program on a private
// desktop and network and plays a person's clicks and keys through XTest (open from the tray, Use
// as Display, the code, a stream, quit from the tray). Each road here checks what it left: a
// picture and the visible texts of the main window at each phase, the receiver's summary, the
// program's log and exit. The road itself fails on an unclean quit (a child or the receiver's
// display left behind), on a pointer that stops at the edge of the receiver's display (on Xorg,
// where it is a spare output) and, for the installed copy, on its desktop integration. On Xvfb the
// receiver's display is a monitor the pointer cannot enter, and the connected view says so. On
// GNOME's Wayland it is a monitor of the compositor: the receiver's click reaches a window there,
// and the monitor is gone after the quit, and also after the program is killed outright while it
// streams (the compositor's sessions belong to the program's connection to the session bus).
#include "testing/BuildPaths.h"
#include "testing/MissingPart.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Road {
    const char* name;
    std::vector<std::string> flags;
    bool chinese;
    bool installed;
    bool onXvfb = false;
    bool onWayland = false;
    bool killed = false; // SIGKILL while it streams, instead of a quit
};

// Test names and failures name the road, not its bytes.
void PrintTo(const Road& road, std::ostream* out) {
    *out << road.name;
}

struct PhaseText {
    const char* key;
    const char* english;
    const char* chinese;
    bool namesReceiver;
};

// The phases a person passes, in order, and the status line each view shows.
const std::vector<PhaseText> kPhases = {
    {"searching", "Looking for your receiver", "正在找你的接收端", false},
    {"ready", "Studio Display is ready", "Studio Display 已就绪", true},
    {"connecting", "Connecting to Studio Display…", "正在连接 Studio Display…", true},
    {"code", "Waiting for the pairing code", "等待输入配对码", false},
    {"connecting", "Connecting to Studio Display…", "正在连接 Studio Display…", true},
    {"connected", "Studio Display is a display", "Studio Display 正在用作显示器", true},
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string lastLine(const std::string& text) {
    std::string line, last;
    std::istringstream in(text);
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

int run(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class AppRoad : public ::testing::TestWithParam<Road> {
protected:
    void SetUp() override {
        if (::geteuid() != 0) SKIP_MISSING_PART() << "the road needs root for its network namespaces";
        out = lumivane::testkit::makeTempFolder("lumivane-app-road-test-");
        ASSERT_FALSE(out.empty());
    }
    void TearDown() override {
        std::error_code ignored;
        if (!out.empty() && !HasFailure()) fs::remove_all(out, ignored);
    }
    fs::path out;
};

TEST_P(AppRoad, PersonPairsStreamsAndQuits) {
    const Road& road = GetParam();
    std::vector<std::string> command{(lumivane::testkit::sourceFolder() / "scripts/app-road").string(),
                                     "--build", lumivane::testkit::buildFolder().string(), "--out",
                                     out.string()};
    command.insert(command.end(), road.flags.begin(), road.flags.end());
    ASSERT_EQ(run(command), 0) << "the road failed; its files are in " << out;

    // A picture and the texts of each phase, in the order a person sees them.
    std::vector<fs::path> pictures;
    for (const auto& entry : fs::directory_iterator(out / "grabs"))
        if (entry.path().extension() == ".png") pictures.push_back(entry.path());
    std::sort(pictures.begin(), pictures.end());
    std::vector<std::string> keys;
    for (const auto& picture : pictures)
        keys.push_back(picture.stem().string().substr(picture.stem().string().find('-') + 1));
    std::vector<std::string> expected;
    for (const auto& phase : kPhases)
        expected.push_back(phase.key);
    ASSERT_EQ(keys, expected);
    for (size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(pictures[i].string());
        EXPECT_GT(fs::file_size(pictures[i]), 1000u);
        EXPECT_EQ(readFile(pictures[i]).substr(0, 4), "\x89PNG");
        const std::string texts = readFile(fs::path(pictures[i]).replace_extension(".txt"));
        EXPECT_NE(texts.find(road.chinese ? kPhases[i].chinese : kPhases[i].english), std::string::npos)
            << texts;
        if (kPhases[i].namesReceiver) {
            EXPECT_NE(texts.find("Studio Display"), std::string::npos) << texts;
        }
    }

    // The person's pointer went onto the receiver's display; on Xvfb the view said it cannot.
    if (road.onWayland) {
        // No program can move the pointer for a person there: the receiver's own click reached a
        // window on its display, and the compositor lists only its own monitor after the quit.
        if (!road.killed) {
            EXPECT_EQ(readFile(out / "click.txt").rfind("press 1 ", 0), 0u) << readFile(out / "click.txt");
        }
        const std::string monitors = readFile(out / "monitors.txt");
        EXPECT_EQ(std::count(monitors.begin(), monitors.end(), '\n'), 1) << monitors;
    } else if (road.onXvfb) {
        const auto connected = std::find(keys.begin(), keys.end(), "connected") - keys.begin();
        EXPECT_NE(readFile(fs::path(pictures[connected]).replace_extension(".txt"))
                      .find(road.chinese ? "指针进不了接收端的显示器"
                                         : "The pointer can't enter the receiver's display"),
                  std::string::npos);
    } else {
        EXPECT_EQ(readFile(out / "pointer.txt").rfind("pointer reached the receiver's display at ", 0), 0u)
            << readFile(out / "pointer.txt");
    }

    // The receiver decoded the stream and saw the person's quit (a killed program says nothing).
    const auto summary = nlohmann::json::parse(lastLine(readFile(out / "receiver.json")), nullptr, false);
    ASSERT_TRUE(summary.is_object()) << readFile(out / "receiver.json");
    EXPECT_GE(summary.value("decodedFrames", 0), 100);
    if (road.killed) {
        EXPECT_TRUE(summary["teardownReceived"].is_null()) << summary.dump();
        EXPECT_EQ(readFile(out / "sender.status"), "SIGKILL\n");
    } else {
        EXPECT_EQ(summary.value("teardownReceived", std::string()), "sender_user_stop");
    }

    // A build tree never registers to open at login; the installed copy did (the road checked it).
    const std::string log = readFile(out / "sender.log");
    EXPECT_EQ(log.find("[qel] launch at login: not registering"), std::string::npos) << log;
    EXPECT_EQ(readFile(out / "autostart.txt"), road.installed ? "lumivane-sender.desktop\n" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Roads, AppRoad,
    ::testing::Values(Road{"english", {}, false, false}, Road{"chinese", {"--zh"}, true, false},
                      Road{"no_tray", {"--no-tray"}, false, false},
                      Road{"installed", {"--installed"}, false, true},
                      Road{"xvfb_fallback", {"--xvfb"}, false, false, true},
                      Road{"gnome_wayland", {"--wayland"}, false, false, false, true},
                      Road{"gnome_wayland_killed", {"--wayland", "--kill"}, false, false, false, true, true}),
    [](const auto& road) { return std::string(road.param.name); });

} // namespace
