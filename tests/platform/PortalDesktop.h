#pragma once
#include "testing/TiedProcess.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lumivane::portaltest {

// A Wayland desktop without GNOME's compositor, for the real desktop portal: a headless sway (run
// as an unprivileged user: it refuses root), PipeWire with its session manager, and a private
// session bus on which xdg-desktop-portal and its wlroots backend start on demand. The backend's
// output chooser is a script of this fixture that counts the questions and declines, as a person
// who closes the dialog does. (Without a GPU the wlroots backend cannot share a screen at all: it
// wants DMA-BUF pictures from the compositor.) While it runs, this process's
// DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR point at it. Everything ends with the object.
class PortalDesktop {
public:
    PortalDesktop() = default;
    ~PortalDesktop();
    PortalDesktop(const PortalDesktop&) = delete;
    PortalDesktop& operator=(const PortalDesktop&) = delete;

    // False with `reason` when a part did not start within a minute.
    bool start(std::string& reason, int width = 1280, int height = 800);
    void stop();
    const std::string& busAddress() const { return busAddress_; }

    // How often the desktop asked the person so far.
    int timesAsked() const;
    // The end of what the bus and the services it started wrote (the portals among them), for a
    // failure's message.
    std::string busLog() const { return lastWords("dbus.log"); }

private:
    void spawn(const std::vector<std::string>& argv, const std::string& log,
               const testkit::EnvironmentChanges& environment = {});
    std::string lastWords(const std::string& log) const;

    std::filesystem::path runtimeDir_, swayDir_;
    std::string busAddress_;
    std::vector<std::unique_ptr<testkit::TiedProcess>> children_; // stopped in reverse order
};

} // namespace lumivane::portaltest
