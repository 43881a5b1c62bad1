#include "platform/BuiltInPanel.h"
#include "platform/SystemdUnits.h"
#include "platform/linux/X11ViewerWindows.h"
#include "testing/EventLoop.h"
#include "testing/MissingPart.h"
#include "testing/PrivateBus.h"
#include "testing/TempHome.h"
#include "testing/TiedProcess.h"
#include "testing/XvfbServer.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstring>
#include <fstream>
#include <future>
#include <optional>

namespace lumivane {

// A stand-in for systemd's manager: the unit file states a test gives it.
class StandInManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Manager")
public:
    std::map<QString, QString> states;

public Q_SLOTS:
    QString GetUnitFileState(const QString& unit) {
        const auto found = states.find(unit);
        if (found != states.end()) return found->second;
        sendErrorReply(QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"), QStringLiteral("No such unit"));
        return {};
    }
};

namespace {

void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

TEST(BuiltInPanel, ALidButtonOrALidSwitchCounts) {
    const std::pair<const char*, bool> switches[] = {{"1\n", true}, {"0", false},      {"3", true},
                                                     {"10", false}, {"ffff 0", false}, {"0 21", true},
                                                     {"", false},   {"zz", false}};
    for (const auto& [text, lid] : switches)
        EXPECT_EQ(BuiltInPanel::switchesIncludeLid(text), lid) << text;

    testkit::TempDir root;
    EXPECT_FALSE(BuiltInPanel::hasLid(root.path())); // nothing there at all
    write(root.path() / "sys/class/input/input3/capabilities/sw", "0\n");
    std::filesystem::create_directories(root.path() / "proc/acpi/button/lid");
    EXPECT_FALSE(BuiltInPanel::hasLid(root.path())); // a tablet-mode switch; an empty lid folder
    write(root.path() / "sys/class/input/input7/capabilities/sw", "1\n");
    EXPECT_TRUE(BuiltInPanel::hasLid(root.path()));
    std::filesystem::remove_all(root.path() / "sys");
    write(root.path() / "proc/acpi/button/lid/LID0/state", "state: open\n");
    EXPECT_TRUE(BuiltInPanel::hasLid(root.path()));
}

TEST(BuiltInPanel, AVirtualScreenHasNoPanel) {
    EXPECT_FALSE(BuiltInPanel::panelOnline(""));
    EXPECT_FALSE(BuiltInPanel::panelOnline(":987")); // no server
    testkit::XvfbServer x;
    ASSERT_TRUE(x.start(640, 480));
    EXPECT_FALSE(BuiltInPanel::panelOnline(x.display())); // Xvfb's one output is "screen"
}

TEST(SystemdUnits, UnitStatesFromTheManagerOnTheBus) {
    std::optional<testkit::PrivateBus> daemon(std::in_place);
    const QString address = daemon->address();
    if (address.isEmpty()) SKIP_MISSING_PART() << "no dbus-daemon here";
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, "stand-in-systemd");
        StandInManager manager;
        manager.states = {
            {"ssh.service", "enabled"}, {"sshd.service", "alias"}, {"x11vnc.service", "masked"}};
        ASSERT_TRUE(
            bus.registerObject("/org/freedesktop/systemd1", &manager, QDBusConnection::ExportAllSlots));
        // Asked before the manager's name is taken: nobody to ask.
        auto ask = [&](const std::string& unit) {
            auto answer = std::async(std::launch::async, [&, unit] {
                return SystemdUnits::fileState(unit, address.toStdString());
            });
            testkit::spinUntil(
                [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
            return answer.get();
        };
        EXPECT_EQ(ask("ssh.service"), std::nullopt);
        ASSERT_TRUE(bus.registerService("org.freedesktop.systemd1"));
        EXPECT_EQ(ask("ssh.service"), "enabled");
        EXPECT_EQ(ask("sshd.service"), "alias");
        EXPECT_EQ(ask("x11vnc.service"), "masked");
        EXPECT_EQ(ask("krfb.service"), "not-found");
        bus.unregisterService("org.freedesktop.systemd1");
    }
    QDBusConnection::disconnectFromBus("stand-in-systemd");
    daemon.reset();
    EXPECT_EQ(SystemdUnits::fileState("ssh.service", address.toStdString()), std::nullopt); // bus gone
}

// A window on a private X server that a test process owns, as a window manager lists it.
class ClientWindows {
public:
    explicit ClientWindows(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~ClientWindows() { xcb_disconnect(c_); }
    bool ok() const { return !xcb_connection_has_error(c_); }

    xcb_window_t open(uint32_t pid, const char* utf8Title, const char* latin1Title = nullptr) {
        const xcb_window_t w = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                            &pid);
        if (utf8Title)
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                                uint32_t(strlen(utf8Title)), utf8Title);
        if (latin1Title)
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                                uint32_t(strlen(latin1Title)), latin1Title);
        xcb_map_window(c_, w);
        windows_.push_back(w);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32,
                            uint32_t(windows_.size()), windows_.data());
        sync();
        return w;
    }
    void hide(xcb_window_t w) {
        const xcb_atom_t hidden = atom("_NET_WM_STATE_HIDDEN");
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1,
                            &hidden);
        sync();
    }
    void unmap(xcb_window_t w) {
        xcb_unmap_window(c_, w);
        sync();
    }

private:
    xcb_atom_t atom(const char* name) {
        auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    }
    void sync() { free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    std::vector<xcb_window_t> windows_;
};

TEST(X11ViewerWindows, FindsTheViewersShowingWindowsByTheirProcess) {
    testkit::XvfbServer x;
    ASSERT_TRUE(x.start(640, 480));
    X11ViewerWindows viewers(x.display());
    EXPECT_EQ(viewers.titles({1}), std::nullopt); // no window manager's list yet

    testkit::TiedProcess viewer;
    ASSERT_TRUE(viewer.start({"sleep", "30"})) << viewer.failure();
    const pid_t pid = viewer.pid();
    EXPECT_TRUE(viewers.running({"vncviewer", "sleep"}).count(pid));
    EXPECT_FALSE(viewers.running({"vncviewer"}).count(pid));
    EXPECT_TRUE(viewers.running({}).empty());

    ClientWindows windows(x.display());
    ASSERT_TRUE(windows.ok());
    const auto shown = windows.open(uint32_t(pid), "Office iMac \u2014 TigerVNC");
    const auto older = windows.open(uint32_t(pid), nullptr, "Den \xe9");
    windows.open(uint32_t(pid) + 100000, "Someone else's window");
    EXPECT_EQ(viewers.titles({pid}), (std::vector<std::string>{"Office iMac \u2014 TigerVNC", "Den \u00e9"}));
    windows.hide(shown);
    windows.unmap(older);
    EXPECT_EQ(viewers.titles({pid}), std::vector<std::string>{});
}

} // namespace
} // namespace lumivane

#include "ReadinessSourcesTest.moc"
