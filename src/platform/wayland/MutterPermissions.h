#pragma once
#include "platform/Permissions.h"

#include <QDBusConnection>

namespace lumivane {

// What a GNOME Wayland session allows: the compositor's screen cast shows the screen and its
// remote desktop takes input, for as long as they are on the session bus (they ask nobody); no
// program may listen to the desktop's keys and pointer, so input monitoring is never granted.
class MutterPermissions final : public Permissions {
public:
    explicit MutterPermissions(QDBusConnection bus) : bus_(std::move(bus)) {}

protected:
    bool check(Kind kind, const std::string& display) override;

private:
    QDBusConnection bus_;
};

} // namespace lumivane
