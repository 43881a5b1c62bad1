#pragma once
#include "platform/ObserverList.h"

#include <QDBusConnection>
#include <QObject>

#include <array>
#include <functional>
#include <optional>

namespace lumivane {

// The one judgement of GNOME's compositor that the permissions and the desktop's access report
// both read: whether its screen cast and its remote desktop are on the session bus, and whether
// they answer there. A name on the bus says only that some process holds it, and a compositor that
// hangs holds its names. Each service is asked for its version without waiting, at once and again
// at each read while no question of its own is out; a read gives what the last question that
// settled found, and observers hear when that changes. A service held that has not answered yet, or
// whose last question went unanswered, is asked again by itself a few seconds after each question
// settles, one question out at a time: a compositor busy at login is heard once it answers, with
// nobody reading. Main thread.
class MutterServiceAnswers {
public:
    enum class Service { screenCast, remoteDesktop };
    enum class Reach {
        absent,      // nobody holds the service's name
        notKnownYet, // held, and no question to it has settled yet
        answers,
        silent, // held, and the last question went unanswered
    };

    explicit MutterServiceAnswers(QDBusConnection bus);

    Reach reach(Service service);
    ObserverList::Subscription observeChanges(std::function<void()> changed) {
        return observers_.add(std::move(changed));
    }

private:
    struct Asked {
        bool out = false;
        // Whether the holder of the name answered its last question; none before one settled, or
        // when nobody held the name then.
        std::optional<bool> answered;
    };

    bool onBus(Service service) const;
    void ask(Service service);
    // After a question that found no answer: asks again a little later, while the service is held
    // and no other question found one meanwhile.
    void askAgainLater(Service service);

    QDBusConnection bus_;
    QObject context_; // what the answers are taken on
    std::array<Asked, 2> asked_;
    ObserverList observers_;
};

} // namespace lumivane
