#pragma once
#include <QObject>
#include <QTimer>

#include <filesystem>
#include <string>

namespace lumivane {

// Where the program's visible controls are on screen, for a driver that clicks like a person:
// "<x> <y> <width> <height> <kind> <text>" a line (kinds: window, button, check, field, label,
// menu), rewritten whole whenever it changed. Part of the road's test hook.
class QELScreenMap final : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMilliseconds = 100;

    explicit QELScreenMap(std::filesystem::path file);

    // The map of every visible top-level window and open menu as it stands.
    static std::string current();

private:
    void write();

    std::filesystem::path file_;
    QTimer timer_;
    std::string written_;
};

} // namespace lumivane
