#pragma once
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QString>
#include <QStringList>

#include <string>

namespace lumivane {

// One receiver in sight on the wire: (id, name, detail).
struct QELIntentEntity {
    QString id;
    QString name;
    QString detail;
    bool operator==(const QELIntentEntity&) const = default;
};
using QELIntentEntityList = QList<QELIntentEntity>;

QDBusArgument& operator<<(QDBusArgument& argument, const QELIntentEntity& entity);
const QDBusArgument& operator>>(const QDBusArgument& argument, QELIntentEntity& entity);

// The intents on the session bus, for desktop actions, scripts and `gdbus call`. Only the session
// bus: its daemon already limits callers to this person's session; no method takes a path or runs
// anything. Methods that wait answer later (a delayed reply), so the main loop keeps running; a
// caller that leaves meanwhile does not stop the action, its answer is dropped. Choices travel by
// case name; an empty receiver means none named, an empty picture the default one.
class QELIntentAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.lumivane.Sender1")
public:
    static constexpr const char* kService = "io.lumivane.Sender";
    static constexpr const char* kPath = "/io/lumivane/Sender";
    // Bounds of every argument: a text (a receiver, a choice's name) in UTF-8 bytes, a list in
    // entries. Past them a call gets kInvalidArgs and nothing else happens.
    static constexpr size_t kMaxNameBytes = 256;
    static constexpr size_t kMaxListEntries = 64;
    static constexpr const char* kInterface = "io.lumivane.Sender1";
    static constexpr const char* kFailed = "io.lumivane.Sender.Error.Failed";
    static constexpr const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

    // Puts the intents on the session bus under kService and kPath, on an object owned by
    // `owner`. False with the reason when there is no session bus or the object path is taken.
    // While an instance that is quitting still holds the name, this one waits in the bus's queue
    // for it.
    static bool registerOnSessionBus(QObject* owner, std::string& reason);
    // Gives up the name (a quitting instance), so the next instance's queued claim gets it.
    static void leaveSessionBus();

    QELIntentAdaptor(QObject* host, QDBusConnection bus);

public Q_SLOTS:
    void UseAsDisplay(const QString& receiver, const QDBusMessage& call);
    void Disconnect(const QDBusMessage& call);
    void SetPicture(const QString& picture, const QDBusMessage& call);
    void SetSound(const QString& sound, const QDBusMessage& call);
    void SetDisplayMode(const QString& mode, const QDBusMessage& call);
    void SetInput(const QString& input, const QDBusMessage& call);
    QString ReadStatus(const QDBusMessage& call);
    QELIntentEntityList Entities(const QStringList& ids, const QDBusMessage& call);
    QELIntentEntityList SuggestedEntities();

private:
    QDBusConnection bus_;
};

} // namespace lumivane

Q_DECLARE_METATYPE(lumivane::QELIntentEntity)
Q_DECLARE_METATYPE(lumivane::QELIntentEntityList)
