#include "platform/wayland/MutterServiceAnswers.h"

#include "platform/DBusAnswer.h"
#include "platform/UnifiedLog.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>

namespace lumivane {

namespace {

struct Names {
    const char* service;
    const char* path;
};

constexpr Names kNames[] = {{"org.gnome.Mutter.ScreenCast", "/org/gnome/Mutter/ScreenCast"},
                            {"org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop"}};

// A compositor that runs answers at once; the bus's own time-out is 25 s.
constexpr int kAnswerMilliseconds = 3000;
// Between a question settled unanswered and the next one to the same service.
constexpr int kAskAgainMilliseconds = 2000;

} // namespace

MutterServiceAnswers::MutterServiceAnswers(QDBusConnection bus) : bus_(std::move(bus)) {
    ask(Service::screenCast);
    ask(Service::remoteDesktop);
}

bool MutterServiceAnswers::onBus(Service service) const {
    return bus_.isConnected() && bus_.interface() &&
           bus_.interface()->isServiceRegistered(kNames[size_t(service)].service).value();
}

MutterServiceAnswers::Reach MutterServiceAnswers::reach(Service service) {
    const auto answered = asked_[size_t(service)].answered;
    ask(service);
    if (!onBus(service)) return Reach::absent;
    if (!answered) return Reach::notKnownYet;
    return *answered ? Reach::answers : Reach::silent;
}

void MutterServiceAnswers::ask(Service service) {
    auto& asked = asked_[size_t(service)];
    if (asked.out || !bus_.isConnected()) return;
    asked.out = true;
    const Names names = kNames[size_t(service)];
    auto question =
        QDBusMessage::createMethodCall(names.service, names.path, "org.freedesktop.DBus.Properties", "Get");
    question.setArguments({QString(names.service), QStringLiteral("Version")});
    whenDBusAnswersWithin(bus_, question, kAnswerMilliseconds, &context_,
                          [this, service, names](const QDBusMessage& reply, DBusReply what) {
                              auto& settled = asked_[size_t(service)];
                              settled.out = false;
                              // Any answer, an error among them, comes from a process that answers; a name
                              // nobody held says nothing of whoever holds it next.
                              std::optional<bool> answered;
                              if (what != DBusReply::nobodyOwns) answered = what == DBusReply::answered;
                              const bool changed = settled.answered != answered;
                              // A change to silent is said once, as it happens.
                              if (changed && answered == false)
                                  logPlain(std::string("Lumivane: GNOME's compositor holds ") +
                                           names.service + " on the session bus but does not answer: " +
                                           logSafeField(reply.errorMessage().toStdString()));
                              settled.answered = answered;
                              if (answered != true) askAgainLater(service);
                              if (changed) observers_.notify();
                          });
}

void MutterServiceAnswers::askAgainLater(Service service) {
    QTimer::singleShot(kAskAgainMilliseconds, &context_, [this, service] {
        const auto& asked = asked_[size_t(service)];
        // A read may have asked meanwhile; a name nobody holds is asked at the next read.
        if (asked.out || asked.answered == true || !onBus(service)) return;
        ask(service);
    });
}

} // namespace lumivane
