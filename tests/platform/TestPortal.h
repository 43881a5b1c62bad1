#pragma once
#include "platform/wayland/MutterScreenCastSession.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>

#include <memory>
#include <optional>
#include <string>

namespace lumivane::waylandtest {

// The desktop portal's screen cast as a desktop without GNOME's screen cast offers it, on the
// test's private bus over headless mutter: each request answers through a Response signal on the
// Request object named by the caller's handle_token, Start asks the "person" (unless the restore
// token it issued last comes back) and then records the compositor's main monitor, and
// OpenPipeWireRemote hands out a PipeWire connection of its own.
class TestPortal final : public QDBusVirtualObject {
public:
    // What the person does with the dialog. The portal may also close the session on its own
    // before it answers (as xdg-desktop-portal at times does when its dialog is closed), or close
    // it and never answer.
    enum class Person { approves, cancels, refuses, cancelsAfterTheSessionCloses, onlyClosesTheSession };

    // Registers org.freedesktop.portal.Desktop on its own connection to `busAddress`.
    explicit TestPortal(const std::string& busAddress);
    ~TestPortal() override;

    void setPerson(Person person) { person_ = person; }
    int timesAsked() const { return asked_; }
    // The options of the last SelectSources.
    const QVariantMap& selectedOptions() const { return selected_; }
    // The recording of the shared screen while one runs (its remote desktop moves the pointer).
    MutterScreenCastSession* recording() const { return recording_.get(); }
    // The desktop says it stopped sharing, as after its "stop sharing" button.
    void stopSharing();

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    // Replies to `call` with the request's path, then answers the request.
    void answer(const QDBusMessage& call, const QString& requestPath, uint response,
                const QVariantMap& results);
    void respond(const QString& requestPath, uint response, const QVariantMap& results);
    void start(const QDBusMessage& call, const QString& requestPath);

    QDBusConnection bus_;
    Person person_ = Person::approves;
    int asked_ = 0;
    QVariantMap selected_;
    uint32_t cursorMode_ = 2;
    QString sessionPath_, issuedToken_;
    int tokens_ = 0;
    std::unique_ptr<MutterScreenCastSession> recording_;
};

} // namespace lumivane::waylandtest
