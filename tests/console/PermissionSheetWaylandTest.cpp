// The console's Permissions window on GNOME's compositor (headless mutter), shown by Qt's Wayland
// platform: the compositor draws no title bars, so Qt draws one the person can move it by, and the
// compositor is told the window belongs to the console's; minimised by that title bar's button, it
// comes back active by every road that shows it.
#include "testing/BuildPaths.h"
#include "testing/EventLoop.h"
#include "testing/MutterSession.h"
#include "testing/TiedProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace lumivane {
namespace {

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the probe asked of the compositor's toplevels, from its WAYLAND_DEBUG lines: the title of
// each ("xdg_toplevel@N") and the toplevel it named as its parent.
struct Toplevels {
    std::map<std::string, std::string> titles, parents;

    std::optional<std::string> titled(const std::string& title) const {
        for (const auto& [toplevel, named] : titles)
            if (named == title) return toplevel;
        return std::nullopt;
    }
};

Toplevels toplevelsIn(const std::string& log) {
    static const std::regex title(R"re(-> (xdg_toplevel@\d+)\.set_title\("(.*)"\))re");
    static const std::regex parent(R"(-> (xdg_toplevel@\d+)\.set_parent\((\S+)\))");
    static const std::regex destroyed(R"(-> (xdg_toplevel@\d+)\.destroy\(\))");
    Toplevels toplevels;
    std::istringstream lines(log);
    std::string line;
    std::smatch match;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, match, title)) {
            toplevels.titles[match[1]] = match[2];
        } else if (std::regex_search(line, match, parent)) {
            toplevels.parents[match[1]] = match[2];
        } else if (std::regex_search(line, match, destroyed)) {
            // Its number may be given to a new toplevel.
            toplevels.titles.erase(match[1]);
            toplevels.parents.erase(match[1]);
        }
    }
    return toplevels;
}

// The probe on the compositor, writing to NAME.log in HOME.
class Probe {
public:
    explicit Probe(const std::string& name) : log_(std::string(std::getenv("HOME")) + "/" + name + ".log") {}
    bool start(const std::vector<std::string>& arguments, std::string& reason) {
        if (!mutter_.start(reason)) return false;
        std::vector<std::string> argv{testkit::builtProgram("permission_sheet_probe")};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        if (probe_.start(argv, {.environment = {{"QT_QPA_PLATFORM", "wayland"},
                                                {"WAYLAND_DISPLAY", "wayland-0"},
                                                {"WAYLAND_DEBUG", "client"}},
                                .logFile = log_}))
            return true;
        reason = probe_.failure();
        return false;
    }
    // Waits (a minute at most) until a line matches `line`, or the probe has ended.
    bool wrote(const std::regex& line, std::smatch& match) {
        const auto wroteOrEnded = [&] {
            const bool running = probe_.running();
            written_ = fileText(log_);
            return std::regex_search(written_, match, line) || !running;
        };
        return testkit::spinUntil(wroteOrEnded, std::chrono::seconds(60)) && !match.empty();
    }
    const std::string& written() const { return written_; }
    std::string lastWords() const {
        return written_.substr(written_.size() > 4000 ? written_.size() - 4000 : 0);
    }

private:
    testkit::MutterSession mutter_;
    std::string log_;
    testkit::TiedProcess probe_;
    std::string written_;
};

TEST(PermissionSheetWaylandTest, ItHasATitleBarAndTheCompositorIsToldItBelongsToTheConsole) {
    Probe probe("probe");
    std::string reason;
    ASSERT_TRUE(probe.start({}, reason)) << reason;
    static const std::regex shown(R"((^|\n)sheet (\d+) ([01])\n)");
    std::smatch sheet;
    ASSERT_TRUE(probe.wrote(shown, sheet)) << "the Permissions window never showed:\n" << probe.lastWords();
    const std::string& written = probe.written();

    // Qt's own title bar, which moves the window when dragged.
    EXPECT_GT(std::stoi(sheet[2]), 0) << "no title bar";
    EXPECT_EQ(sheet[3], "1") << "not transient for the console's window";

    const Toplevels toplevels = toplevelsIn(written);
    const auto permissions = toplevels.titled("Lumivane Permissions");
    const auto console = toplevels.titled("Full Console");
    ASSERT_TRUE(permissions && console) << "the probe's toplevels are not titled as its windows";
    ASSERT_TRUE(toplevels.parents.count(*permissions)) << "the Permissions window names no parent";
    EXPECT_EQ(toplevels.parents.at(*permissions), *console);
}

// The compositor gives the focus to the console, which the Permissions window blocks, and tells Qt
// nothing of the minimising.
TEST(PermissionSheetWaylandTest, MinimisedItComesBackActiveByEveryRoadThatShowsIt) {
    for (const char* road : {"console", "permissions"}) {
        SCOPED_TRACE(road);
        Probe probe(road);
        std::string reason;
        ASSERT_TRUE(probe.start({"--road", road}, reason)) << reason;
        static const std::regex minimised(R"((^|\n)minimised\n)");
        static const std::regex reopened(R"((^|\n)reopened ([01])\n)");
        std::smatch line;
        ASSERT_TRUE(probe.wrote(minimised, line)) << "never minimised:\n" << probe.lastWords();
        ASSERT_TRUE(probe.wrote(reopened, line)) << probe.lastWords();
        EXPECT_EQ(line[2].str(), "1") << "not the active window again";
    }
}

} // namespace
} // namespace lumivane
