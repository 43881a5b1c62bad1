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

void SniWatcher::hold() {
    {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    QMetaObject::invokeMethod(object_, [this] {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return !held_; });
    });
}

void SniWatcher::release() {
    {
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    released_.notify_all();
}

SniWatcher::~SniWatcher() {
    release();
    QDBusConnection::disconnectFromBus(kConnection);
    if (object_) QMetaObject::invokeMethod(object_, &QObject::deleteLater);
    thread_.quit();
    thread_.wait();
}

} // namespace lumivane::testkit
