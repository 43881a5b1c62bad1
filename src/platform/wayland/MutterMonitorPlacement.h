#pragma once
#include "platform/wayland/MutterDisplayConfig.h"

#include <QDBusConnection>
#include <QString>

#include <optional>
#include <vector>

namespace lumivane {

// `layout`'s logical monitors with the one showing `connector` moved to (x, y) and every other
// kept where it is. The compositor's desktop starts at 0,0: a place left of or above it shifts the
// whole arrangement so that it does. Empty with `error` when no logical monitor shows `connector`.
std::optional<std::vector<MutterLogicalMonitor>>
mutterLayoutWithMove(const MutterLayout& layout, const QString& connector, int x, int y, QString& error);

// Asks the compositor to show `logical` for the rest of this desktop session (ApplyMonitorsConfig,
// temporary: nothing is stored), each monitor in its current mode. `serial` is the GetCurrentState
// the layout came from. False with the compositor's reason when it refuses (a layout it finds
// invalid, such as monitors that overlap or do not touch, or a serial that is no longer current).
bool applyMutterLayout(const QDBusConnection& bus, const MutterLayout& layout,
                       const std::vector<MutterLogicalMonitor>& logical, QString& error);

} // namespace lumivane
