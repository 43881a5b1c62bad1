// The windows read and call the model; the engine, the sessions and the platform's shared objects
// are the model's alone.
#include <QRegularExpression>
#include <QString>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

TEST(ViewLayer, NoWindowFileReachesPastTheModel) {
    // Allowed: the hop to the next turn of the main loop, the names of settings pages, and the
    // appearance, which reads the stored choice and the desktop's colour scheme before any model is.
    const QRegularExpression engine(
        R"(^\s*#\s*include\s*"(service|session|platform)/(?!MainThread\.h"|SettingsPage\.h"))");
    const std::filesystem::path root = std::filesystem::path(LUMIVANE_SOURCE_DIR) / "ui";
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        if (entry.path().stem() == "QELAppearance") continue;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number)
            EXPECT_FALSE(engine.match(QString::fromStdString(line)).hasMatch())
                << entry.path().string() << ":" << number << ": " << line;
    }
    EXPECT_GT(files, 0);
}
