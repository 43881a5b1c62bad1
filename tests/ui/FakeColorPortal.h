#pragma once
#include <QDBusVariant>
#include <QObject>

namespace lumivane::testkit {

// The desktop portal's Settings interface with the one setting the program reads, on a
// connection of its own: `scheme` is the portal's number (0 none, 1 dark, 2 light).
class FakeColorPortal final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit FakeColorPortal(uint scheme);
    ~FakeColorPortal() override;
    // False when there is no session bus or the portal's name is taken.
    bool registered() const { return registered_; }
    // A new scheme, announced as the portal does.
    void change(uint scheme);

public Q_SLOTS:
    QDBusVariant Read(const QString& group, const QString& key);

Q_SIGNALS:
    void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    uint scheme_;
    bool registered_ = false;
};

} // namespace lumivane::testkit
