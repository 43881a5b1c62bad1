// The windows and the console read and call their models; the engine, the sessions and the
// platform's shared objects are the models' alone.
#include "testing/BuildPaths.h"

#include <QRegularExpression>
#include <QString>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct Layer {
    const char* folder;
    // What a file of the layer may include from the engine and the platform.
    const char* allowed;
    // A file left out by design.
    const char* exempt;
};

TEST(ViewLayer, NoViewFileReachesPastTheModel) {
    // The hop to the next turn of the main loop is everyone's. The windows also name settings pages,
    // and their appearance reads the stored choice and the desktop's colour scheme before any
    // model exists.
    const Layer layers[] = {
        {"console", R"(MainThread\.h")", ""},
        {"ui", R"(MainThread\.h"|SettingsPage\.h")", "QELAppearance"},
    };
    for (const Layer& layer : layers) {
        const QRegularExpression engine(
            QString(R"(^\s*#\s*include\s*"(service|session|platform)/(?!%1))").arg(layer.allowed));
        const std::filesystem::path root = lumivane::testkit::sourceFolder() / "src" / layer.folder;
        int files = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            ++files;
            if (entry.path().stem() == layer.exempt) continue;
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number)
                EXPECT_FALSE(engine.match(QString::fromStdString(line)).hasMatch())
                    << entry.path().string() << ":" << number << ": " << line;
        }
        EXPECT_GT(files, 0) << layer.folder;
    }
}

} // namespace
