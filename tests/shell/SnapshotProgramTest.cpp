// The built program's snapshot option: no display, dark, at scale 2, into a folder that does not
// exist yet.
#include "shell/QELSnapshot.h"
#include "shell/QELSnapshotCatalogue.h"
#include "testing/BuildPaths.h"

#include <QImageReader>
#include <QProcess>
#include <gtest/gtest.h>

#include <set>

namespace lumivane {
namespace {

namespace C = QELSnapshotCatalogue;

std::set<std::filesystem::path> filesUnder(const std::filesystem::path& root,
                                           const std::filesystem::path& skip) {
    std::set<std::filesystem::path> files;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != decltype(it)(); ++it) {
        if (it->path() == skip)
            it.disable_recursion_pending();
        else if (!it->is_directory())
            files.insert(it->path());
    }
    return files;
}

TEST(SnapshotProgramTest, DrawsEveryScreenOffScreenAtTheAskedScaleAndAppearance) {
    const auto home = std::filesystem::path(std::getenv("HOME"));
    const auto folder = home / "pictures" / "new" / "shots";
    const auto before = filesUnder(home, home / "pictures");

    QProcess program;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    environment.insert("QEL_SNAPSHOT_SCALE", "2");
    environment.insert("QEL_SNAPSHOT_APPEARANCE", "dark");
    program.setProcessEnvironment(environment);
    program.start(QString::fromStdString(testkit::builtProgram("lumivane-sender")),
                  {"--qel-snapshot", QString::fromStdString(folder.string())});
    ASSERT_TRUE(program.waitForFinished(240000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();

    // The same screens drawn here, under the same settings, give the size of every file.
    qputenv("QEL_SNAPSHOT_SCALE", "2");
    qputenv("QEL_SNAPSHOT_APPEARANCE", "dark");
    std::set<std::string> expected;
    for (const bool zh : {false, true})
        for (const C::Screen& screen : C::screens()) {
            C::Drawing drawing = C::draw(screen, zh);
            if (!drawing.view) continue;
            const std::string name = C::fileName(zh, screen.key);
            expected.insert(name);
            const QImage image = drawing.windowTitle.isEmpty()
                                     ? QELSnapshot::viewImage(*drawing.view)
                                     : QELSnapshot::windowImage(*drawing.view, drawing.windowTitle);
            QImageReader file(QString::fromStdString((folder / name).string()));
            EXPECT_EQ(file.format(), "png") << name;
            EXPECT_EQ(file.size(), image.size()) << name;
            EXPECT_EQ(file.size(), image.deviceIndependentSize().toSize() * 2) << name;
            // Dark: the top left corner is the title bar's or the sheet's, never a light one.
            EXPECT_LT(file.read().pixelColor(1, 1).lightness(), 128) << name;
        }
    qunsetenv("QEL_SNAPSHOT_SCALE");
    qunsetenv("QEL_SNAPSHOT_APPEARANCE");
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, expected);
    // Nothing else in HOME was written: no settings, no log.
    EXPECT_EQ(filesUnder(home, home / "pictures"), before);
}

} // namespace
} // namespace lumivane
