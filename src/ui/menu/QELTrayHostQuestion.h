#pragma once
#include <QObject>

#include <optional>

namespace lumivane {

// Asks the StatusNotifierItem watcher whether a host (a panel that shows icons handed to it over
// D-Bus) is registered. The watcher is another process, and Qt asks it once, on the main thread
// and with D-Bus's 25 s, when the first tray icon is made or the tray first looked for: nothing of
// Qt's tray may be touched while a watcher holds its name and does not answer. Main thread only.
class QELTrayHostQuestion final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";
    static constexpr int kAnswerMilliseconds = 300;
    // How long after a question that went unanswered the next is asked.
    static constexpr int kAskAgainMilliseconds = 5000;

    explicit QELTrayHostQuestion(QObject* parent = nullptr) : QObject(parent) {}

    // Asks, waiting kAnswerMilliseconds at most: whether a host is registered, no where no watcher
    // is on the bus; none while the watcher has not answered, and it is then asked on without
    // waiting until it answers, which answered() says.
    std::optional<bool> ask();

Q_SIGNALS:
    void answered(bool hostRegistered);

private:
    void askWithoutWaiting();
};

} // namespace lumivane
