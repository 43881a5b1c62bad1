// Power signals: observers of the stand-in, and the D-Bus backend against buses of the test's own
// (logind's PrepareForSleep on one, the screensaver's ActiveChanged on the other).
#include "platform/linux/DBusPowerEvents.h"
#include "platform/sim/SimPowerEvents.h"
#include "testing/EventLoop.h"
#include "testing/HeldDBusCalls.h"
#include "testing/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <vector>

using namespace lumivane;
using Event = PowerEvents::Event;
using testkit::PrivateBus;

namespace {

class Recorded {
public:
    void add(Event event) {
        std::lock_guard guard(mutex_);
        events_.push_back(event);
    }
    std::vector<Event> events() const {
        std::lock_guard guard(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

} // namespace

TEST(PowerEvents, ObserversHearEverySignalUntilRemoved) {
    SimPowerEvents power;
    Recorded first, second;
    const int a = power.addObserver([&](Event e) { first.add(e); });
    int b = 0;
    // An observer may remove itself while it is being called.
    b = power.addObserver([&](Event e) {
        second.add(e);
        power.removeObserver(b);
    });
    power.deliver(Event::willSleep);
    power.deliver(Event::didWake);
    power.removeObserver(a);
    power.deliver(Event::screenLocked);
    EXPECT_EQ(first.events(), (std::vector<Event>{Event::willSleep, Event::didWake}));
    EXPECT_EQ(second.events(), (std::vector<Event>{Event::willSleep}));
}

TEST(PowerEvents, TheDBusBackendHearsLogindAndTheScreensaver) {
    PrivateBus system, session;
    ASSERT_FALSE(system.address().isEmpty());
    ASSERT_FALSE(session.address().isEmpty());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", system.address().toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", session.address().toUtf8());

    // The test stands in for logind and for the desktop's screensaver.
    auto logind = QDBusConnection::connectToBus(system.address(), "test-logind");
    ASSERT_TRUE(logind.isConnected());
    ASSERT_TRUE(logind.registerService("org.freedesktop.login1"));
    auto screensaver = QDBusConnection::connectToBus(session.address(), "test-screensaver");
    ASSERT_TRUE(screensaver.isConnected());

    auto power = DBusPowerEvents::make();
    Recorded recorded;
    power->addObserver([&](Event e) { recorded.add(e); });

    auto prepare = [&](bool start) {
        auto signal = QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                                 "PrepareForSleep");
        signal << start;
        ASSERT_TRUE(logind.send(signal));
    };
    auto active = [&](bool on) {
        auto signal = QDBusMessage::createSignal("/org/freedesktop/ScreenSaver",
                                                 "org.freedesktop.ScreenSaver", "ActiveChanged");
        signal << on;
        ASSERT_TRUE(screensaver.send(signal));
    };
    prepare(true);
    ASSERT_TRUE(testkit::spinUntil([&] { return recorded.events().size() == 2; }));
    prepare(false);
    ASSERT_TRUE(testkit::spinUntil([&] { return recorded.events().size() == 4; }));
    active(true);
    ASSERT_TRUE(testkit::spinUntil([&] { return recorded.events().size() == 5; }));
    active(false);
    ASSERT_TRUE(testkit::spinUntil([&] { return recorded.events().size() == 6; }));
    EXPECT_EQ(recorded.events(), (std::vector<Event>{Event::willSleep, Event::screensDidSleep, Event::didWake,
                                                     Event::screensDidWake, Event::screensaverStarted,
                                                     Event::screensaverStopped}));
}

// logind's session of this process, as the held GetSessionByPID answers it.
constexpr const char* kSession = "/org/freedesktop/login1/session/test";

TEST(PowerEvents, TheLoginSessionsLockIsPostedOnceForEachChange) {
    PrivateBus system;
    ASSERT_FALSE(system.address().isEmpty());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", system.address().toUtf8());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("XDG_RUNTIME_DIR");
    auto logind = QDBusConnection::connectToBus(system.address(), "test-logind-session");
    ASSERT_TRUE(logind.isConnected());
    ASSERT_TRUE(logind.registerService("org.freedesktop.login1"));
    QThread thread;
    // logind's manager, as far as finding this process's session goes; it answers on a thread of
    // its own, and only once the test lets it (a logind that is slow to answer).
    testkit::HeldDBusCalls manager("GetSessionByPID");
    manager.moveToThread(&thread);
    thread.start();
    ASSERT_TRUE(logind.registerVirtualObject("/org/freedesktop/login1", &manager));
    struct Cleanup {
        QDBusConnection& bus;
        QThread& thread;
        ~Cleanup() {
            bus.unregisterObject("/org/freedesktop/login1");
            thread.quit();
            thread.wait();
        }
    } cleanup{logind, thread};

    // Made while logind holds its answer: the program's start does not wait for it, and the
    // session's signals are heard once it answers.
    auto power = DBusPowerEvents::make();
    EXPECT_TRUE(testkit::spinUntil([&] { return manager.held() == 1; }));
    // A logind busy at login: it answers seconds later, not within a moment.
    testkit::spinFor(std::chrono::milliseconds(1500));
    manager.answer([](const QDBusMessage& call) {
        return call.createReply(QVariant::fromValue(QDBusObjectPath(kSession)));
    });
    Recorded recorded;
    power->addObserver([&](Event e) { recorded.add(e); });
    auto lockSignal = [&](const char* member) {
        ASSERT_TRUE(
            logind.send(QDBusMessage::createSignal(kSession, "org.freedesktop.login1.Session", member)));
    };
    // Said again until it is heard: the backend listens from the answer on (a second Lock is no change).
    ASSERT_TRUE(testkit::spinUntil([&] {
        lockSignal("Lock");
        testkit::spinFor(std::chrono::milliseconds(20));
        return recorded.events().size() == 1;
    }));
    auto lockedHint = [&](bool locked) {
        auto signal =
            QDBusMessage::createSignal(kSession, "org.freedesktop.DBus.Properties", "PropertiesChanged");
        signal << QString("org.freedesktop.login1.Session") << QVariantMap{{"LockedHint", locked}}
               << QStringList{};
        ASSERT_TRUE(logind.send(signal));
    };
    lockedHint(true);  // the locker confirms: no second event
    lockedHint(false); // unlocked without an Unlock signal
    ASSERT_TRUE(testkit::spinUntil([&] { return recorded.events().size() == 2; }));
    lockedHint(true);
    ASSERT_TRUE(testkit::spinUntil([&] { return recorded.events().size() == 3; }));
    lockSignal("Unlock");
    ASSERT_TRUE(testkit::spinUntil([&] { return recorded.events().size() == 4; }));
    EXPECT_EQ(recorded.events(), (std::vector<Event>{Event::screenLocked, Event::screenUnlocked,
                                                     Event::screenLocked, Event::screenUnlocked}));
    logind.unregisterObject("/org/freedesktop/login1");
    thread.quit();
    thread.wait();
}

TEST(PowerEvents, WithoutABusTheBackendStaysSilent) {
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("XDG_RUNTIME_DIR");
    auto power = DBusPowerEvents::make();
    Recorded recorded;
    power->addObserver([&](Event e) { recorded.add(e); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorded.events().empty());
}
