#pragma once
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace lumivane::testkit {

// A StatusNotifierWatcher with a host, as a desktop's panel offers one, on its own connection and
// thread (the program's blocking questions to it must not wait on the test's own thread).
class SniWatcherObject final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return {}; }
    std::atomic<int> registered{0};

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString&) { ++registered; }
    void RegisterStatusNotifierHost(const QString&) {}
};

class SniWatcher {
public:
    // Registers on the session bus; false when there is none or the name is taken.
    bool start();
    ~SniWatcher();
    int registeredItems() const { return object_ ? object_->registered.load() : 0; }

    // Holds the watcher's thread, as a panel that hangs: it keeps its name and answers nothing
    // until release(), then answers what came meanwhile.
    void hold();
    void release();

private:
    QThread thread_;
    SniWatcherObject* object_ = nullptr;
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
};

} // namespace lumivane::testkit
