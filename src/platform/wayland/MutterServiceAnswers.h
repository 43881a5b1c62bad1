#pragma once
#include "platform/ObserverList.h"

#include <QDBusConnection>
#include <QObject>

#include <array>
#include <functional>
#include <optional>

namespace lumivane {

// Whether GNOME's compositor answers on its screen cast and its remote desktop: a name on the
// session bus says only that some process holds it, and a compositor that hangs holds its names.
// Each service is asked for its version without waiting, at once and again at each read while no
// question of its own is out; a read gives what the last question that settled found, and
// observers hear when that changes. Main thread.
class MutterServiceAnswers {
public:
    enum class Service { screenCast, remoteDesktop };

    explicit MutterServiceAnswers(QDBusConnection bus);

    // Whether `service` answered its last question; false until one was answered.
    bool answers(Service service);
    ObserverList::Subscription observeChanges(std::function<void()> changed) {
        return observers_.add(std::move(changed));
    }

private:
    struct Asked {
        bool out = false;
        std::optional<bool> answered;
    };

    void ask(Service service);

    QDBusConnection bus_;
    QObject context_; // what the answers are taken on
    std::array<Asked, 2> asked_;
    ObserverList observers_;
};

} // namespace lumivane
