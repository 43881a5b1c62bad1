#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace lumivane {

// Asks the person where to save the support report (a save dialog offering plain text, the app
// in front). Absent when they cancel. Runs on the main thread.
class QELReportSaveDialog {
public:
    virtual ~QELReportSaveDialog() = default;
    virtual std::optional<std::filesystem::path> chooseLocation(const std::string& suggestedName) = 0;
};

// Shows a saved file to the person in their file manager. Runs on the main thread.
class QELFileRevealer {
public:
    virtual ~QELFileRevealer() = default;
    virtual void reveal(const std::filesystem::path& file) = 0;
};

// The desktop's file manager: org.freedesktop.FileManager1 on the session bus selects the file;
// without a bus or that service, or when it refuses or does not answer, the folder is opened with
// xdg-open. Asked without waiting: reveal() returns before the file manager answers.
class DesktopFileRevealer final : public QELFileRevealer {
public:
    void reveal(const std::filesystem::path& file) override;
};

} // namespace lumivane
