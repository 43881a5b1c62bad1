#include "testing/MutterLayoutNow.h"

namespace lumivane::testkit {

std::optional<MutterLayout> mutterLayoutNow(const QDBusConnection& bus, QString& error) {
    return mutterLayoutOfReply(bus.call(mutterLayoutQuestion()), error);
}

std::optional<std::vector<MutterMonitor>> mutterMonitorsNow(const QDBusConnection& bus, QString& error) {
    auto layout = mutterLayoutNow(bus, error);
    if (!layout) return std::nullopt;
    return std::move(layout->monitors);
}

bool applyMutterLayoutNow(const QDBusConnection& bus, const MutterLayout& layout,
                          const std::vector<MutterLogicalMonitor>& logical, QString& error) {
    const auto question = mutterApplyQuestion(layout, logical, error);
    return question && mutterAppliedBy(bus.call(*question), error);
}

} // namespace lumivane::testkit
