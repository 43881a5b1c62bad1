#include "platform/linux/DBusPowerAssertions.h"

#include "platform/DBusAnswer.h"
#include "platform/UnifiedLog.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QFileInfo>

#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace lumivane {

struct DBusPowerAssertions::Activities {
    struct Held {
        int inhibitFd = -1;
        uint32_t screenSaverCookie = 0;
        int unanswered = 0;
    };
    Token next = 1;
    std::map<Token, Held> held;
    bool loggedNoBus = false;

    Held* find(Token token) {
        auto it = held.find(token);
        return it == held.end() ? nullptr : &it->second;
    }
};

namespace {
using Activities = DBusPowerAssertions::Activities;

// Nothing waits for the answer; a daemon that has not answered by then is taken as absent.
constexpr int kAnswerTimeoutMs = 10000;

constexpr const char* kScreenSaver = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";

// Without an address the library would try to launch a bus of its own.
bool sessionBusAnnounced() {
    const QString runtimeBus = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/bus";
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
           (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && QFileInfo::exists(runtimeBus));
}

// Asks without waiting; `take` gets the answer on the main thread, as long as the program runs.
// False when the question could not be asked.
bool ask(QDBusConnection bus, const char* service, const char* path, const char* iface, const char* method,
         const QList<QVariant>& arguments, std::function<void(const QDBusMessage&)> take) {
    auto* context = QCoreApplication::instance();
    if (!context || !bus.isConnected()) return false;
    auto message = QDBusMessage::createMethodCall(service, path, iface, method);
    message.setArguments(arguments);
    whenDBusAnswers(bus.asyncCall(message, kAnswerTimeoutMs), context, std::move(take));
    return true;
}

bool answered(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
}

void unInhibitScreenSaver(uint32_t cookie) {
    if (!sessionBusAnnounced()) return;
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    auto message = QDBusMessage::createMethodCall(kScreenSaver, kScreenSaverPath, kScreenSaver, "UnInhibit");
    message << cookie;
    bus.send(message); // its answer tells nothing to act on
}

// Once every question of an activity is answered: one line for the process when none held anything.
void noteAnswered(Activities& activities, Activities::Held& held) {
    if (held.unanswered > 0 && --held.unanswered > 0) return;
    if (held.inhibitFd >= 0 || held.screenSaverCookie != 0 || activities.loggedNoBus) return;
    activities.loggedNoBus = true;
    logPlain("Lumivane: no logind or screensaver on D-Bus; streaming does not hold off sleep");
}
} // namespace

DBusPowerAssertions::DBusPowerAssertions() : activities_(std::make_shared<Activities>()) {}

DBusPowerAssertions::~DBusPowerAssertions() {
    while (!activities_->held.empty())
        endActivity(activities_->held.begin()->first);
}

PowerAssertions::Token DBusPowerAssertions::beginActivity(const std::string& reason,
                                                          bool preventDisplaySleep) {
    const Token token = activities_->next++;
    auto& activity = activities_->held[token];
    std::weak_ptr<Activities> weak = activities_;
    const QString why = QString::fromStdString(reason);

    // logind's inhibitor lasts as long as its descriptor is open: one that comes after the
    // activity ended is closed with the answer.
    if (ask(QDBusConnection::systemBus(), "org.freedesktop.login1", "/org/freedesktop/login1",
            "org.freedesktop.login1.Manager", "Inhibit",
            {preventDisplaySleep ? "sleep:idle" : "sleep", "Lumivane", why, "block"},
            [weak, token](const QDBusMessage& reply) {
                auto activities = weak.lock();
                auto* held = activities ? activities->find(token) : nullptr;
                if (!held) return;
                if (answered(reply)) {
                    auto fd = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().first());
                    // Not inherited: a program started later must not hold off sleep after the end.
                    if (fd.isValid()) held->inhibitFd = ::fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
                }
                noteAnswered(*activities, *held);
            }))
        ++activity.unanswered;

    if (preventDisplaySleep && sessionBusAnnounced() &&
        ask(QDBusConnection::sessionBus(), kScreenSaver, kScreenSaverPath, kScreenSaver, "Inhibit",
            {"Lumivane", why}, [weak, token](const QDBusMessage& reply) {
                const uint32_t cookie = answered(reply) ? reply.arguments().first().toUInt() : 0;
                auto activities = weak.lock();
                auto* held = activities ? activities->find(token) : nullptr;
                if (!held) {
                    if (cookie != 0) unInhibitScreenSaver(cookie);
                    return;
                }
                held->screenSaverCookie = cookie;
                noteAnswered(*activities, *held);
            }))
        ++activity.unanswered;

    if (activity.unanswered == 0) noteAnswered(*activities_, activity);
    return token;
}

void DBusPowerAssertions::endActivity(Token token) {
    auto it = activities_->held.find(token);
    if (it == activities_->held.end()) return;
    if (it->second.inhibitFd >= 0) ::close(it->second.inhibitFd);
    if (it->second.screenSaverCookie != 0) unInhibitScreenSaver(it->second.screenSaverCookie);
    activities_->held.erase(it);
}

std::optional<DBusPowerAssertions::Kept> DBusPowerAssertions::kept(Token token) const {
    const auto* held = activities_->find(token);
    if (!held) return std::nullopt;
    return Kept{held->inhibitFd >= 0, held->screenSaverCookie, held->unanswered};
}

int DBusPowerAssertions::declareUserActivity(const std::string&, Token& assertionID) {
    if (!sessionBusAnnounced()) return 1;
    if (!ask(QDBusConnection::sessionBus(), kScreenSaver, kScreenSaverPath, kScreenSaver,
             "SimulateUserActivity", {}, [](const QDBusMessage& reply) {
                 if (reply.type() == QDBusMessage::ErrorMessage)
                     logPlain("Lumivane: the screensaver did not wake the displays: " +
                              logSafeField(reply.errorName().toStdString()));
             }))
        return 2;
    assertionID = activities_->next++;
    return 0;
}

} // namespace lumivane
