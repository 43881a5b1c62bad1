// The road's hooks: a picture and the visible texts of the main window at each phase-key change,
// and the controls' positions, all in the folder the variable names; nothing without it.
#include "model/QELSenderModel.h"
#include "shell/QELWindowRegistry.h"
#include "shell/road/QELControlPositions.h"
#include "shell/road/QELRoad.h"
#include "testing/EventLoop.h"
#include "testing/ReducedMotion.h"
#include "testing/TempHome.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

using namespace lumivane;
using namespace lumivane::testkit;
namespace fs = std::filesystem;

namespace {

QELSenderModel::Preview at(QELPhase phase) {
    QELSenderModel::Preview preview;
    preview.phase = std::move(phase);
    return preview;
}

QELReceiver studio() {
    QELReceiver r;
    r.id = "receiver:Studio";
    r.name = "Studio";
    return r;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(fs::relative(entry.path(), folder).string());
    return names;
}

} // namespace

TEST(PhaseGrabsTest, OnePictureAndTextFilePerPhaseChangeOnlyInItsFolder) {
    TempDir dir;
    const fs::path folder = dir.path() / "grabs";
    fs::create_directories(folder);
    testkit::setReducedMotion(true);
    QELSenderModel model(at(QELPhase::searching()));
    QELWindowRegistry windows([] { return KGDisplaySenderLanguage::english; }, [] {});
    windows.showViewsOf(model);
    qputenv(QELRoad::kVariable, QByteArray::fromStdString(folder.string()));
    QELRoad::enterIfAsked(model, windows); // before the window, as the program does
    qunsetenv(QELRoad::kVariable);
    windows.open("main");
    ASSERT_TRUE(spinUntil([&] { return fs::exists(folder / "01-searching.txt"); }));

    model.showPreview(at(QELPhase::ready(studio())));
    ASSERT_TRUE(spinUntil([&] { return fs::exists(folder / "02-ready.txt"); }));
    model.showPreview(at(QELPhase::ready(studio()))); // the same key: no picture
    // A change before the last one's picture has settled: each phase shown still gets its own.
    model.showPreview(at(QELPhase::connecting(studio(), QELStage::reaching)));
    QCoreApplication::processEvents(); // the view shows it; its picture waits to settle
    model.showPreview(at(QELPhase::connected(studio())));
    ASSERT_TRUE(spinUntil([&] { return fs::exists(folder / "04-connected.txt"); }));

    EXPECT_EQ(filesIn(dir.path()),
              (std::set<std::string>{"grabs", "grabs/01-searching.png", "grabs/01-searching.txt",
                                     "grabs/02-ready.png", "grabs/02-ready.txt", "grabs/03-connecting.png",
                                     "grabs/03-connecting.txt", "grabs/04-connected.png",
                                     "grabs/04-connected.txt", "grabs/screen.txt"}));
    EXPECT_EQ(readFile(folder / "02-ready.png").substr(0, 4), "\x89PNG");
    EXPECT_NE(readFile(folder / "01-searching.txt").find("Looking for your receiver"), std::string::npos)
        << readFile(folder / "01-searching.txt");
    EXPECT_NE(readFile(folder / "02-ready.txt").find("Studio"), std::string::npos);
    EXPECT_NE(readFile(folder / "04-connected.txt").find("Studio is a display"), std::string::npos)
        << readFile(folder / "04-connected.txt");
    testkit::setReducedMotion(false);
}

TEST(PhaseGrabsTest, InertWithoutTheVariable) {
    qunsetenv(QELRoad::kVariable);
    QELSenderModel model(at(QELPhase::searching()));
    QELWindowRegistry windows([] { return KGDisplaySenderLanguage::english; }, [] {});
    windows.showViewsOf(model);
    const QObjectList before = windows.children();
    QELRoad::enterIfAsked(model, windows);
    EXPECT_EQ(windows.children(), before); // nothing made, so nothing watches or writes
}

// The driver of the app's road finds what to click by its text: a settings row's switch has no
// title of its own, so the map names it as assistive tools do, by the row's label.
TEST(ControlPositionsTest, ASwitchWithoutATitleIsNamedByItsAccessibleName) {
    QWidget window;
    window.setObjectName("settings");
    auto* column = new QVBoxLayout(&window);
    column->addWidget(new QLabel("Open at login"));
    auto* toggle = new QCheckBox;
    toggle->setAccessibleName("Open at login");
    column->addWidget(toggle);
    auto* titled = new QCheckBox("&Sound && picture");
    column->addWidget(titled);
    window.show();
    // Listed once on screen, not when merely shown: a click before then would miss it.
    ASSERT_TRUE(spinUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    const std::string map = QELControlPositions::current();
    EXPECT_NE(map.find(" window settings\n"), std::string::npos) << map;
    EXPECT_NE(map.find(" label Open at login\n"), std::string::npos) << map;
    EXPECT_NE(map.find(" check Open at login\n"), std::string::npos) << map;
    EXPECT_NE(map.find(" check Sound & picture\n"), std::string::npos) << map;
}
