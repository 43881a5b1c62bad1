#include "SniWatcher.h"

#include <QDBusConnectionInterface>
#include <QMetaObject>

namespace lumivane::testkit {

namespace {
constexpr const char* kConnection = "sni-watcher";
}

bool SniWatcher::start() {
    object_ = new SniWatcherObject;
    object_->moveToThread(&thread_);
    thread_.start();
    auto bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection);
    if (!bus.isConnected()) return false;
    return bus.registerObject("/StatusNotifierWatcher", object_,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) &&
           bus.registerService("org.kde.StatusNotifierWatcher");
}

SniWatcher::~SniWatcher() {
    QDBusConnection::disconnectFromBus(kConnection);
    if (object_) QMetaObject::invokeMethod(object_, &QObject::deleteLater);
    thread_.quit();
    thread_.wait();
}

} // namespace lumivane::testkit
