#include "platform/linux/LinuxBackends.h"

#include "platform/PlatformBackends.h"
#include "platform/ThreadedServiceBrowser.h"
#include "platform/linux/AvahiDnsSdBrowser.h"
#include "platform/linux/DBusPowerAssertions.h"
#include "platform/linux/DBusPowerEvents.h"
#include "platform/linux/DesktopSystemSettings.h"
#include "platform/linux/DisplayBackendChoice.h"
#include "platform/linux/FileKeychain.h"
#include "platform/linux/LibavVideoEncoderFactory.h"
#include "platform/linux/LinuxDesktopAccess.h"
#include "platform/linux/LinuxNetConnection.h"
#include "platform/linux/LinuxNetworkInterfaces.h"
#include "platform/linux/PortalColorScheme.h"
#include "platform/linux/PulseAudioCapture.h"
#include "platform/linux/PulseOutputMuteControl.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/SyslogUnifiedLog.h"
#include "platform/linux/X11InputFeed.h"
#include "platform/linux/X11Permissions.h"
#include "platform/linux/X11ViewerWindows.h"
#include "platform/linux/XcbEventSystem.h"
#include "platform/linux/XcbKeyGrab.h"
#include "platform/linux/XcbScreenCapture.h"
#include "platform/linux/XcbTrayPresence.h"
#include "platform/linux/XcbWindowFrame.h"
#include "platform/linux/XdgAutostartLoginItem.h"

#include <QGuiApplication>

namespace lumivane {

void installLinuxBackends() {
    PlatformBackends backends;
    backends.audioCapture = [] { return std::make_shared<PulseAudioCapture>(); };
    backends.desktopAccess = [] { return std::make_shared<LinuxDesktopAccess>(); };
    backends.colorScheme = [] { return std::make_unique<PortalColorScheme>(QDBusConnection::sessionBus()); };
    backends.displays = [] { return makeLinuxDisplaySystem(); };
    backends.events = [] { return std::make_shared<XcbEventSystem>(); };
    // Over the event system installed when the feed is made: the session's, once chosen.
    backends.inputFeed = [] { return std::make_unique<X11InputFeed>(); };
    backends.keyGrab = makeXcbKeyGrab;
    backends.keychain = [] { return std::make_shared<FileKeychain>(); };
    backends.loginItem = [] { return std::make_shared<XdgAutostartLoginItem>(); };
    backends.netConnection = [](NetEndpoint endpoint,
                                NetParameters parameters) -> std::shared_ptr<NetConnection> {
        return std::make_shared<LinuxNetConnection>(std::move(endpoint), std::move(parameters));
    };
    backends.cancelAllNetConnections = LinuxNetConnection::cancelAllAndWait;
    backends.networkInterfaces = [] { return std::make_shared<LinuxNetworkInterfaces>(); };
    backends.outputMute = [] { return std::make_shared<PulseOutputMuteControl>(); };
    // None while no graphical application exists: asked again on the next use.
    backends.pasteboard = [] { return QtPasteboard::make(); };
    backends.permissions = [] { return std::make_shared<X11Permissions>(); };
    backends.powerAssertions = [] { return std::make_shared<DBusPowerAssertions>(); };
    backends.powerEvents = [] { return DBusPowerEvents::make(); };
    backends.screenCapture = [] { return std::make_shared<XcbScreenCapture>(); };
    // Every call into Avahi's client may wait for its daemon: never on the main thread.
    backends.serviceBrowser = [] {
        return std::make_unique<ThreadedServiceBrowser>("Lumivane dns-sd",
                                                        [] { return std::make_unique<AvahiDnsSdBrowser>(); });
    };
    backends.systemSettings = [] { return std::make_shared<DesktopSystemSettings>(); };
    // Elsewhere than on X, Qt's own answer is the one to go by.
    backends.trayPresence = []() -> std::unique_ptr<TrayPresence> {
        if (QGuiApplication::platformName() == "xcb") return XcbTrayPresence::open({});
        return nullptr;
    };
    backends.log = [] { return std::make_shared<SyslogUnifiedLog>(); };
    backends.videoEncoders = [] { return std::make_shared<LibavVideoEncoderFactory>(); };
    backends.viewerWindows = [] { return std::make_shared<X11ViewerWindows>(); };
    backends.windowFrame = xcbWindowManagerFrame;
    installPlatformBackends(std::move(backends));
}

} // namespace lumivane
