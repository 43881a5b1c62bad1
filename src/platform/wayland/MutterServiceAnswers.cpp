#include "platform/wayland/MutterServiceAnswers.h"

#include "platform/DBusAnswer.h"
#include "platform/UnifiedLog.h"

#include <QDBusMessage>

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

} // namespace

MutterServiceAnswers::MutterServiceAnswers(QDBusConnection bus) : bus_(std::move(bus)) {
    ask(Service::screenCast);
    ask(Service::remoteDesktop);
}

bool MutterServiceAnswers::answers(Service service) {
    const bool answered = asked_[size_t(service)].answered.value_or(false);
    ask(service);
    return answered;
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
                              // Any answer, an error among them, comes from a process that answers.
                              const bool answered = what == DBusReply::answered;
                              if (settled.answered == answered) return;
                              // A change to silent is said once, as it happens.
                              if (what == DBusReply::unanswered)
                                  logPlain(std::string("Lumivane: GNOME's compositor holds ") +
                                           names.service + " on the session bus but does not answer: " +
                                           logSafeField(reply.errorMessage().toStdString()));
                              settled.answered = answered;
                              observers_.notify();
                          });
}

} // namespace lumivane
