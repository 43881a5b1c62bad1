#include "FakeColorPortal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace lumivane::testkit {

namespace {
constexpr const char* kConnection = "fake-color-portal";
constexpr const char* kGroup = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
} // namespace

FakeColorPortal::FakeColorPortal(uint scheme) : scheme_(scheme) {
    auto bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection);
    registered_ = bus.isConnected() &&
                  bus.registerObject("/org/freedesktop/portal/desktop", this,
                                     QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
                  bus.registerService("org.freedesktop.portal.Desktop");
}

FakeColorPortal::~FakeColorPortal() {
    QDBusConnection::disconnectFromBus(kConnection);
}

QDBusVariant FakeColorPortal::Read(const QString& group, const QString& key) {
    if (group != kGroup || key != kKey) return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
    // Read answers with the value in a variant of its own.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme_))));
}

void FakeColorPortal::change(uint scheme) {
    scheme_ = scheme;
    Q_EMIT SettingChanged(kGroup, kKey, QDBusVariant(QVariant::fromValue(scheme)));
}

} // namespace lumivane::testkit
