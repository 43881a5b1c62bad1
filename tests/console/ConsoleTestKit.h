#pragma once
#include "UiTestKit.h"
#include "model/KGConsoleModel.h"
#include "platform/DesktopAccess.h"
#include "platform/Permissions.h"
#include "platform/SystemSettings.h"
#include "platform/sim/RecordedSystemSettings.h"
#include "platform/sim/SettableDesktopAccess.h"
#include "service/ServiceTestKit.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace lumivane::testkit {

// Permissions the test sets, with every request recorded.
class SetPermissions final : public Permissions {
public:
    void request(Kind kind) override { requests.push_back(kind); }
    std::array<bool, 3> grants{true, true, true};
    std::vector<Kind> requests;

protected:
    bool check(Kind kind, const std::string&) override { return grants[static_cast<size_t>(kind)]; }
};

// The console's world: a service over fake neighbours in English, the console's model over it, set
// permissions and desktop access, and recorded system settings; none of it outlives the test.
struct ConsoleWorld {
    ConsoleWorld() {
        f.defaults->setString("qv.kgdisplaysender.language", "english");
        previousPermissions = Permissions::setShared(permissions);
        previousSettings = SystemSettings::setShared(settings);
        previousAccess = DesktopAccess::setShared(access);
    }
    ~ConsoleWorld() {
        Permissions::setShared(previousPermissions);
        SystemSettings::setShared(previousSettings);
        DesktopAccess::setShared(previousAccess);
    }
    KGDisplaySenderService& service() { return f.service(); }
    KGConsoleModel& model() {
        if (!consoleModel) consoleModel = std::make_unique<KGConsoleModel>(service());
        return *consoleModel;
    }

    ServiceFixture f;
    std::shared_ptr<SetPermissions> permissions = std::make_shared<SetPermissions>();
    std::shared_ptr<RecordedSystemSettings> settings = std::make_shared<RecordedSystemSettings>();
    std::shared_ptr<Permissions> previousPermissions;
    std::shared_ptr<SystemSettings> previousSettings;
    // What this computer allows: everything, until a test says otherwise.
    std::shared_ptr<SettableDesktopAccess> access = std::make_shared<SettableDesktopAccess>();
    std::shared_ptr<DesktopAccess> previousAccess;
    // Made on first use, over the service; it goes before the service does.
    std::unique_ptr<KGConsoleModel> consoleModel;
};

// Runs what the views queued for the next turns of the event loop.
inline void turn() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

template <class T = QWidget> T* child(QWidget& root, const char* name) {
    T* found = root.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << "no " << name;
    return found;
}
inline QString textOf(QWidget& root, const char* name) {
    if (auto* label = root.findChild<QLabel*>(QString::fromLatin1(name))) return label->text();
    if (auto* button = root.findChild<QAbstractButton*>(QString::fromLatin1(name)))
        return button->text().replace("&&", "&");
    ADD_FAILURE() << "no text " << name;
    return {};
}

// Shows a console (offscreen), lays it out at `width` tall enough not to scroll, and draws it.
QImage renderConsole(QWidget& view, int width);

} // namespace lumivane::testkit
