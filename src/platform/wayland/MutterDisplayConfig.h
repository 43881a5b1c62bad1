#pragma once
#include <QDBusConnection>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QDBusMessage;
class QObject;

namespace lumivane {

// One monitor as GNOME's compositor lists it (org.gnome.Mutter.DisplayConfig.GetCurrentState).
struct MutterMonitor {
    QString connector;
    QString vendor, product, serial;
    QString modeID;            // its current mode, as ApplyMonitorsConfig names it; empty when none
    int width = 0, height = 0; // its current mode in pixels; 0 when it has none
    double refresh = 0;        // of its current mode, in Hz
    bool builtin = false;      // a laptop's own panel
    // Its logical monitor: the place in the desktop, the size there (the mode, scaled and turned
    // as the layout says), the scale, and whether it is the primary one. -1 when the monitor is off.
    int logicalIndex = -1;
    int x = 0, y = 0;
    int logicalWidth = 0, logicalHeight = 0;
    double scale = 1;
    bool primary = false;
    bool operator==(const MutterMonitor&) const = default;
};

// One logical monitor: a place in the desktop shown by one monitor, or by several that mirror
// each other (connectors in the order listed).
struct MutterLogicalMonitor {
    int x = 0, y = 0;
    double scale = 1;
    uint32_t transform = 0;
    bool primary = false;
    std::vector<QString> connectors;
    bool operator==(const MutterLogicalMonitor&) const = default;
};

// The compositor's whole arrangement, as one GetCurrentState answer.
struct MutterLayout {
    uint32_t serial = 0;
    std::vector<MutterMonitor> monitors;
    std::vector<MutterLogicalMonitor> logical;
    const MutterMonitor* monitor(const QString& connector) const;
};

// The question for the compositor's arrangement now (GetCurrentState), and the arrangement its
// answer gives; empty with `error` when it did not answer or answered in a shape it should not
// (wrong types, impossible sizes or scales, more monitors than any desk has).
QDBusMessage mutterLayoutQuestion();
std::optional<MutterLayout> mutterLayoutOfReply(const QDBusMessage& reply, QString& error);

// Asks for the arrangement without waiting: `done` runs on `context`'s thread with what
// mutterLayoutOfReply makes of the answer, once the compositor answers or the bus gives up on it;
// never once `context` is gone.
using MutterLayoutAnswer = std::function<void(std::optional<MutterLayout> layout, const QString& error)>;
void askMutterLayout(const QDBusConnection& bus, QObject* context, MutterLayoutAnswer done);

// The connector of the main monitor: the primary one, else the first listed. Empty when none.
QString mutterMainConnector(const std::vector<MutterMonitor>& monitors);

// Whether the compositor made this monitor for a screen cast (RecordVirtual), ours or another
// program's.
bool isScreenCastMonitor(const MutterMonitor& monitor);

} // namespace lumivane
