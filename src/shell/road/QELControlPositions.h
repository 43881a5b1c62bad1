#pragma once
#include <QObject>
#include <QTimer>

#include <filesystem>
#include <string>

namespace lumivane {

// Publishes where each of the program's visible controls is on screen, for the road's driver
// (tools/xdriver), which clicks like a person: "<x> <y> <width> <height> <kind> <text>" a line
// (kinds: window, button, check, field, label, menu) in one file, rewritten whole whenever it
// changed.
class QELControlPositions final : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMilliseconds = 100;

    explicit QELControlPositions(std::filesystem::path file);

    // The lines of every visible top-level window and open menu as they stand.
    static std::string current();

private:
    void write();

    std::filesystem::path file_;
    QTimer timer_;
    std::string written_;
};

} // namespace lumivane
