// The Mutter display system's state: the compositor's arrangement as last read and what it says
// of each display, the virtual displays' places sent to the compositor, and who is told.
#include "platform/wayland/MutterDisplaySystemState.h"

#include "platform/UnifiedLog.h"
#include "platform/wayland/MutterMonitorPlacement.h"

#include <algorithm>

namespace lumivane {

QString MutterDisplaySystem::State::castMonitorKey(const MutterMonitor& monitor) {
    return monitor.connector + ' ' + monitor.serial;
}

std::vector<DisplayID> MutterDisplaySystem::State::take(MutterLayout read) {
    layout = std::move(read);
    claimCastMonitors();
    std::vector<DisplayID> shownNow;
    for (auto& [id, record] : virtuals)
        if (!record.shown && !record.connector.isEmpty()) {
            record.shown = true;
            shownNow.push_back(id);
        }
    // The compositor has the last word on where a shown virtual display is (a person may move
    // it in the desktop's settings), unless a place of ours is still to be sent.
    for (auto& [id, record] : virtuals)
        if (const auto* monitor = layout.monitor(record.connector);
            monitor && monitor->logicalIndex >= 0 && !record.pendingOrigin) {
            record.bounds.x = monitor->x;
            record.bounds.y = monitor->y;
        }
    const auto main = mutterMainConnector(layout.monitors);
    for (const auto& monitor : layout.monitors)
        if (monitor.connector != main && !monitorIDs.count(monitor.connector) && !ownMonitor(monitor) &&
            !endedCastMonitors.count(castMonitorKey(monitor)))
            monitorIDs.emplace(monitor.connector, nextID++);
    return shownNow;
}

void MutterDisplaySystem::State::claimCastMonitors() {
    for (auto& [id, record] : virtuals) {
        if (!record.castWaiting) continue;
        for (const auto& monitor : layout.monitors) {
            if (!isScreenCastMonitor(monitor) || record.castMonitorsBefore.count(castMonitorKey(monitor)) ||
                ownMonitor(monitor))
                continue;
            record.connector = monitor.connector;
            record.castWaiting = false;
            break;
        }
    }
}

bool MutterDisplaySystem::State::ownMonitor(const MutterMonitor& monitor) const {
    return std::any_of(virtuals.begin(), virtuals.end(),
                       [&](const auto& entry) { return entry.second.connector == monitor.connector; });
}

const MutterMonitor* MutterDisplaySystem::State::compositorMonitor(DisplayID display) const {
    if (display == kMainDisplay) return layout.monitor(mutterMainConnector(layout.monitors));
    for (const auto& [connector, id] : monitorIDs)
        if (id == display) {
            const auto* monitor = layout.monitor(connector);
            return monitor && monitor->logicalIndex >= 0 ? monitor : nullptr;
        }
    return nullptr;
}

DisplayID MutterDisplaySystem::State::idOf(const QString& connector) const {
    if (connector == mutterMainConnector(layout.monitors)) return kMainDisplay;
    auto it = monitorIDs.find(connector);
    return it == monitorIDs.end() ? kNullDirectDisplay : it->second;
}

std::vector<DisplayID> MutterDisplaySystem::State::compositorDisplays(bool activeOnly) const {
    std::vector<DisplayID> ids{kMainDisplay};
    for (const auto& monitor : layout.monitors) {
        if (monitor.logicalIndex < 0 || ownMonitor(monitor)) continue;
        if (activeOnly && mirroredBy(monitor) != kNullDirectDisplay) continue;
        const DisplayID id = idOf(monitor.connector);
        if (id != kMainDisplay && id != kNullDirectDisplay) ids.push_back(id);
    }
    return ids;
}

DisplayID MutterDisplaySystem::State::mirroredBy(const MutterMonitor& monitor) const {
    if (monitor.logicalIndex < 0) return kNullDirectDisplay;
    const auto& connectors = layout.logical[size_t(monitor.logicalIndex)].connectors;
    if (connectors.front() == monitor.connector) return kNullDirectDisplay;
    return idOf(connectors.front());
}

MutterMonitor MutterDisplaySystem::State::mainMonitor() {
    std::lock_guard lock(mutex);
    const auto* main = compositorMonitor(kMainDisplay);
    return main ? *main : MutterMonitor{};
}

std::map<DisplayID, DisplayRect> MutterDisplaySystem::State::places() const {
    std::map<DisplayID, DisplayRect> found;
    for (DisplayID id : compositorDisplays(false))
        if (const auto* monitor = compositorMonitor(id)) found[id] = placeOf(*monitor);
    for (const auto& [id, record] : virtuals)
        found[id] = record.bounds;
    return found;
}

double MutterDisplaySystem::State::nextX() const {
    double x = 0;
    for (const auto& monitor : layout.monitors)
        if (monitor.logicalIndex >= 0) x = std::max(x, double(monitor.x + monitor.logicalWidth));
    for (const auto& [id, record] : virtuals)
        x = std::max(x, record.bounds.maxX());
    return x;
}

void MutterDisplaySystem::State::announce(DisplayID display, uint32_t flags) {
    std::lock_guard lock(callbacksMutex);
    for (auto& [token, callback] : callbacks)
        callback(display, kDisplayBeginConfigurationFlag);
    for (auto& [token, callback] : callbacks)
        callback(display, flags);
}

void MutterDisplaySystem::State::stopCast(DisplayID display) {
    casts.erase(display);
    cursors.erase(display);
    std::lock_guard lock(mutex);
    if (auto it = virtuals.find(display); it != virtuals.end()) {
        if (const auto* monitor = layout.monitor(it->second.connector))
            endedCastMonitors.insert(castMonitorKey(*monitor));
        it->second.connector.clear();
        it->second.castWaiting = false;
    }
}

bool MutterDisplaySystem::State::place(DisplayID display, int x, int y, QString& error) {
    std::optional<std::vector<MutterLogicalMonitor>> logical;
    MutterLayout current;
    QString connector;
    {
        std::lock_guard lock(mutex);
        auto it = virtuals.find(display);
        if (it == virtuals.end()) return true;
        it->second.pendingOrigin = std::pair{x, y};
        connector = it->second.connector;
        if (connector.isEmpty() || asking || applying) {
            it->second.bounds.x = x;
            it->second.bounds.y = y;
            return true;
        }
        current = layout;
    }
    logical = mutterLayoutWithMove(current, connector, x, y, error);
    // Where it is already: nothing to send (the compositor would set every monitor up again).
    const bool unchanged = logical && *logical == current.logical;
    bool sent = false;
    if (logical && !unchanged) {
        if (!context) {
            error = QStringLiteral("the display system is gone");
        } else {
            setApplying(true);
            sent = askApplyMutterLayout(
                bus, current, *logical, context,
                [state = shared_from_this(), display, x, y](bool applied, const QString& refusal) {
                    state->placeAnswered(display, x, y, applied, refusal);
                },
                error);
            if (!sent) setApplying(false);
        }
    }
    const bool placed = unchanged || sent;
    std::lock_guard lock(mutex);
    auto it = virtuals.find(display);
    if (it == virtuals.end()) return placed;
    if (!sent) it->second.pendingOrigin.reset();
    if (placed) {
        for (const auto& l : *logical)
            if (std::find(l.connectors.begin(), l.connectors.end(), connector) != l.connectors.end()) {
                it->second.bounds.x = l.x;
                it->second.bounds.y = l.y;
            }
    } else {
        restorePlace(it->second);
    }
    return placed;
}

void MutterDisplaySystem::State::placeAnswered(DisplayID display, int x, int y, bool applied,
                                               const QString& refusal) {
    bool movedBack = false;
    {
        std::lock_guard lock(mutex);
        applying = false;
        auto it = virtuals.find(display);
        // A place asked after this one is still to be sent: it has the last word.
        if (it != virtuals.end() && it->second.pendingOrigin == std::pair{x, y}) {
            it->second.pendingOrigin.reset();
            if (!applied) {
                restorePlace(it->second);
                movedBack = true;
            }
        }
    }
    if (!applied) logRefusal(display, x, y, refusal);
    if (movedBack) announce(display, kDisplayMovedFlag);
    askLayout(shared_from_this());
}

void MutterDisplaySystem::State::setApplying(bool out) {
    std::lock_guard lock(mutex);
    applying = out;
}

void MutterDisplaySystem::State::restorePlace(Record& record) const {
    if (const auto* monitor = layout.monitor(record.connector); monitor && monitor->logicalIndex >= 0) {
        record.bounds.x = monitor->x;
        record.bounds.y = monitor->y;
    }
}

std::vector<DisplayID> MutterDisplaySystem::State::placeWaitingDisplays() {
    std::vector<std::pair<DisplayID, std::pair<int, int>>> waiting;
    {
        std::lock_guard lock(mutex);
        for (const auto& [id, record] : virtuals)
            if (record.pendingOrigin && !record.connector.isEmpty())
                waiting.emplace_back(id, *record.pendingOrigin);
    }
    std::vector<DisplayID> placed;
    for (const auto& [id, origin] : waiting) {
        QString error;
        if (place(id, origin.first, origin.second, error))
            placed.push_back(id);
        else
            logRefusal(id, origin.first, origin.second, error);
    }
    return placed;
}

void MutterDisplaySystem::State::logRefusal(DisplayID display, int x, int y, const QString& reason) {
    logPlain("Lumivane: the compositor did not place the receiver's display " + std::to_string(display) +
             " at " + std::to_string(x) + "," + std::to_string(y) +
             "; it stays where it is: " + logSafeField(reason.toStdString()));
}

} // namespace lumivane
