#pragma once
#include "platform/wayland/MutterMonitorPlacement.h"

#include <QDBusConnection>
#include <QString>

#include <optional>
#include <vector>

namespace lumivane::testkit {

// The compositor's arrangement read, and changed, waiting for its answers: for tests and their
// drivers, which set up and look at the compositor from outside the program.
std::optional<MutterLayout> mutterLayoutNow(const QDBusConnection& bus, QString& error);
std::optional<std::vector<MutterMonitor>> mutterMonitorsNow(const QDBusConnection& bus, QString& error);
bool applyMutterLayoutNow(const QDBusConnection& bus, const MutterLayout& layout,
                          const std::vector<MutterLogicalMonitor>& logical, QString& error);

} // namespace lumivane::testkit
