#pragma once
#include <QDBusConnection>
#include <QString>

#include <optional>
#include <vector>

namespace lumivane {

// One monitor as GNOME's compositor lists it (org.gnome.Mutter.DisplayConfig.GetCurrentState).
struct MutterMonitor {
    QString connector;
    QString vendor, product;
    int width = 0, height = 0; // its current mode; 0 when it has none
    int x = 0, y = 0;          // its logical monitor's place in the desktop
    bool primary = false;      // on the primary logical monitor
    bool operator==(const MutterMonitor&) const = default;
};

// The compositor's monitors now; empty with `error` when it does not answer or answers in a shape
// it should not.
std::optional<std::vector<MutterMonitor>> mutterMonitors(const QDBusConnection& bus, QString& error);

// The connector of the main monitor: the primary one, else the first listed. Empty when none.
QString mutterMainConnector(const std::vector<MutterMonitor>& monitors);

} // namespace lumivane
