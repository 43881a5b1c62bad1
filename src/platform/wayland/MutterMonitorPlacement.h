#pragma once
#include "platform/wayland/MutterDisplayConfig.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QObject;

namespace lumivane {

// `layout`'s logical monitors with the one showing `connector` moved to (x, y) and every other
// kept where it is. The compositor's desktop starts at 0,0: a place left of or above it shifts the
// whole arrangement so that it does. Empty with `error` when no logical monitor shows `connector`.
std::optional<std::vector<MutterLogicalMonitor>>
mutterLayoutWithMove(const MutterLayout& layout, const QString& connector, int x, int y, QString& error);

// The question that asks the compositor to show `logical` for the rest of this desktop session
// (ApplyMonitorsConfig, temporary: nothing is stored), each monitor in its current mode, against the
// GetCurrentState serial the layout came from; empty with `error` when a monitor has no mode to
// keep. Whether its answer took it, else the compositor's reason (a layout it finds invalid, such
// as monitors that overlap or do not touch, or a serial that is no longer current).
std::optional<QDBusMessage> mutterApplyQuestion(const MutterLayout& layout,
                                                const std::vector<MutterLogicalMonitor>& logical,
                                                QString& error);
bool mutterAppliedBy(const QDBusMessage& reply, QString& error);

// Asks it without waiting: `done` runs on `context`'s thread with whether the compositor took
// it (else its reason, or the bus's when it never answered); never once `context` is gone. False
// with `error`, and `done` never run, when there is nothing to ask (a monitor with no current mode).
using MutterApplyAnswer = std::function<void(bool applied, const QString& error)>;
bool askApplyMutterLayout(const QDBusConnection& bus, const MutterLayout& layout,
                          const std::vector<MutterLogicalMonitor>& logical, QObject* context,
                          MutterApplyAnswer done, QString& error);

} // namespace lumivane
