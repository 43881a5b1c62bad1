#pragma once
#include "platform/DesktopColorScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace lumivane {

// The portal's Settings interface: one Read at start, then every SettingChanged of the colour scheme.
class PortalColorScheme final : public DesktopColorScheme {
    Q_OBJECT
public:
    explicit PortalColorScheme(QDBusConnection bus);
    Scheme scheme() const override { return scheme_; }

    // The portal's value: 1 prefers dark, 2 prefers light, anything else (0, a wrong type) none.
    static Scheme fromValue(const QVariant& value);

private Q_SLOTS:
    // Any setting's change; only the colour scheme is read.
    void settingChanged(const QDBusMessage& message);

private:
    void set(Scheme scheme);

    QDBusConnection bus_;
    Scheme scheme_ = Scheme::noPreference;
};

} // namespace lumivane
