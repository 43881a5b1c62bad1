// The console's Permissions window on GNOME's compositor (headless mutter), shown by Qt's Wayland
// platform: the compositor draws no title bars, so Qt draws one the person can move it by, and the
// compositor is told the window belongs to the console's.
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

TEST(PermissionSheetWaylandTest, ItHasATitleBarAndTheCompositorIsToldItBelongsToTheConsole) {
    testkit::MutterSession mutter;
    std::string reason;
    ASSERT_TRUE(mutter.start(reason)) << reason;

    const std::string log = std::string(std::getenv("HOME")) + "/probe.log";
    testkit::TiedProcess probe;
    ASSERT_TRUE(probe.start({testkit::builtProgram("permission_sheet_probe")},
                            {.environment = {{"QT_QPA_PLATFORM", "wayland"},
                                             {"WAYLAND_DISPLAY", "wayland-0"},
                                             {"WAYLAND_DEBUG", "client"}},
                             .logFile = log}))
        << probe.failure();
    static const std::regex shown(R"((^|\n)sheet (\d+) ([01])\n)");
    std::smatch sheet;
    std::string written;
    const auto showedOrEnded = [&] {
        const bool running = probe.running();
        written = fileText(log);
        return std::regex_search(written, sheet, shown) || !running;
    };
    ASSERT_TRUE(testkit::spinUntil(showedOrEnded, std::chrono::seconds(60)) && !sheet.empty())
        << "the Permissions window never showed:\n"
        << written.substr(written.size() > 4000 ? written.size() - 4000 : 0);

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

} // namespace
} // namespace lumivane
