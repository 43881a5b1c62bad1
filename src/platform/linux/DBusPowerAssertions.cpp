#include "platform/linux/DBusPowerAssertions.h"

#include "platform/UnifiedLog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QFileInfo>

#include <optional>

#include <unistd.h>

namespace lumivane {

namespace {
// logind and the screensaver are other processes, asked on the main thread as a stream starts (each
// of its starts asks at most three times): one that does not answer by then holds nothing, and the
// stream goes on without holding off sleep.
constexpr int kInhibitCallTimeoutMs = 250;

// Without an address the library would try to launch a bus of its own.
bool sessionBusAnnounced() {
    const QString runtimeBus = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/bus";
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
           (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && QFileInfo::exists(runtimeBus));
}

std::optional<QDBusMessage> call(QDBusConnection bus, const char* service, const char* path,
                                 const char* iface, const char* method, const QList<QVariant>& arguments) {
    if (!bus.isConnected()) return std::nullopt;
    auto message = QDBusMessage::createMethodCall(service, path, iface, method);
    message.setArguments(arguments);
    QDBusMessage reply = bus.call(message, QDBus::Block, kInhibitCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
    return reply;
}
} // namespace

DBusPowerAssertions::DBusPowerAssertions() = default;

DBusPowerAssertions::~DBusPowerAssertions() {
    while (!held_.empty())
        endActivity(held_.begin()->first);
}

PowerAssertions::Token DBusPowerAssertions::beginActivity(const std::string& reason,
                                                          bool preventDisplaySleep) {
    Held held;
    const QString why = QString::fromStdString(reason);
    if (auto reply = call(QDBusConnection::systemBus(), "org.freedesktop.login1", "/org/freedesktop/login1",
                          "org.freedesktop.login1.Manager", "Inhibit",
                          {preventDisplaySleep ? "sleep:idle" : "sleep", "Lumivane", why, "block"});
        reply && !reply->arguments().isEmpty()) {
        auto fd = qvariant_cast<QDBusUnixFileDescriptor>(reply->arguments().first());
        if (fd.isValid()) held.inhibitFd = ::dup(fd.fileDescriptor());
    }
    if (preventDisplaySleep && sessionBusAnnounced()) {
        if (auto reply = call(QDBusConnection::sessionBus(), "org.freedesktop.ScreenSaver",
                              "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "Inhibit",
                              {"Lumivane", why});
            reply && !reply->arguments().isEmpty())
            held.screenSaverCookie = reply->arguments().first().toUInt();
    }
    if (held.inhibitFd < 0 && held.screenSaverCookie == 0 && !loggedNoBus_) {
        loggedNoBus_ = true;
        logPlain("Lumivane: no logind or screensaver on D-Bus; streaming does not hold off sleep");
    }
    const Token token = next_++;
    held_[token] = held;
    return token;
}

void DBusPowerAssertions::endActivity(Token token) {
    auto it = held_.find(token);
    if (it == held_.end()) return;
    if (it->second.inhibitFd >= 0) ::close(it->second.inhibitFd);
    if (it->second.screenSaverCookie != 0 && sessionBusAnnounced())
        call(QDBusConnection::sessionBus(), "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
             "org.freedesktop.ScreenSaver", "UnInhibit", {it->second.screenSaverCookie});
    held_.erase(it);
}

int DBusPowerAssertions::declareUserActivity(const std::string&, Token& assertionID) {
    if (!sessionBusAnnounced()) return 1;
    if (!call(QDBusConnection::sessionBus(), "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
              "org.freedesktop.ScreenSaver", "SimulateUserActivity", {}))
        return 2;
    assertionID = next_++;
    return 0;
}

} // namespace lumivane
