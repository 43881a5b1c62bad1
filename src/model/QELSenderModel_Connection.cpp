#include "model/QELSenderModel.h"

#include "platform/UserDefaults.h"
#include "service/KGDisplaySenderService.h"
#include "support/QELLog.h"

#include <algorithm>

namespace lumivane {

namespace {

bool lists(const KGAddonRecord& record, KGAddonCapability capability) {
    const auto& capabilities = record.manifest.capabilities;
    return std::find(capabilities.begin(), capabilities.end(), capability) != capabilities.end();
}

} // namespace

QELConnection QELSenderModel::connection() const {
    auto* s = session();
    return s && s->transportKind() == KGTransportKind::networkLink ? QELConnection::network
                                                                   : QELConnection::thunderbolt;
}

void QELSenderModel::setConnection(QELConnection value) {
    if (!service_ || !session() || value == connection()) return;
    Q_EMIT changed();
    QPointer<QELSenderModel> weak(this);
    reconnectIfShowing("connection over " + std::string(rawValue(value)), [weak, value] {
        auto* s = weak ? weak->session() : nullptr;
        if (!s) return;
        s->setTransportKind(value == QELConnection::network ? KGTransportKind::networkLink
                                                            : KGTransportKind::thunderboltBridge);
        weak->service_->transportDidChange(*s);
    });
}

bool QELSenderModel::networkLinkEnabled() const {
    if (!service_) return false;
    const auto kinds = service_->availableTransportKinds();
    return std::find(kinds.begin(), kinds.end(), KGTransportKind::networkLink) != kinds.end();
}

void QELSenderModel::setNetworkLinkEnabled(bool value) {
    if (!service_ || value == networkLinkEnabled()) return;
    Q_EMIT changed();
    QPointer<QELSenderModel> weak(this);
    auto change = [weak, value] {
        if (!weak) return;
        weak->setAddon(KGAddonCapability::networkLink, value);
        // Turning it on leaves every transport as it is; the connection kind is its own choice.
        if (auto* s = weak->session(); s && !value) weak->service_->transportDidChange(*s);
    };
    auto* s = session();
    if (s && !value && s->transportKind() == KGTransportKind::networkLink)
        reconnectIfShowing("Network Link off", change);
    else
        change();
}

bool QELSenderModel::largeCursor() const {
    return service_ && service_->largeCursor();
}

void QELSenderModel::setLargeCursor(bool value) {
    if (!service_ || value == service_->largeCursor()) return;
    Q_EMIT changed();
    QPointer<QELSenderModel> weak(this);
    reconnectIfShowing(std::string("large cursor ") + (value ? "on" : "off"), [weak, value] {
        if (weak && weak->service_) weak->service_->setLargeCursor(value);
    });
}

void QELSenderModel::setAddon(KGAddonCapability capability, bool enabled) {
    if (!service_) return;
    const auto record = addon(capability);
    if (!record) return;
    auto& neighbours = service_->neighbours();
    if (neighbours.isAddonEnabled(*record) == enabled) return;
    neighbours.setAddonEnabled(enabled, *record);
    service_->normalizeAddonState();
}

std::optional<KGAddonRecord> QELSenderModel::addon(KGAddonCapability capability) const {
    if (!service_) return std::nullopt;
    const auto records = service_->neighbours().addonRecords();
    // The bundled add-on is the one a person switches; a user's copy only stands in for it.
    for (const auto& record : records)
        if (lists(record, capability) && record.origin == KGAddonOrigin::bundled) return record;
    for (const auto& record : records)
        if (lists(record, capability)) return record;
    return std::nullopt;
}

void QELSenderModel::resetNetworkLinkOnce() {
    if (!service_) return; // the mark stays unset: a later start tries again
    if (defaults_->boolValue(kNetworkLinkResetKey).value_or(false)) return;
    defaults_->setBool(kNetworkLinkResetKey, true);
    std::vector<KGDisplaySenderService::SessionPointer> onNetwork;
    for (const auto& s : service_->sessions())
        if (s->transportKind() == KGTransportKind::networkLink) onNetwork.push_back(s);
    // Only a choice stored by an earlier version is reset: a fresh install keeps the add-on's default.
    const auto record = addon(KGAddonCapability::networkLink);
    const bool storedOn = record && service_->neighbours().storedAddonChoice(*record).value_or(false);
    if (!(storedOn && networkLinkEnabled()) && onNetwork.empty()) return;
    QELLog::note("[qel] Network Link from an earlier version turned off; connecting over Thunderbolt");
    setAddon(KGAddonCapability::networkLink, false);
    for (const auto& s : onNetwork) {
        s->setTransportKind(KGTransportKind::thunderboltBridge);
        s->setReceiverIP("");
        service_->transportDidChange(*s);
    }
}

} // namespace lumivane
