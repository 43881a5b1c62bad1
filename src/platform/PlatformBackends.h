#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QMargins;

namespace lumivane {

class AudioCapture;
class DesktopAccess;
class DesktopColorScheme;
class DisplaySystem;
class EventSystem;
struct GrabbedKeyEvent;
class InputFeed;
class KeyGrab;
class Keychain;
class LoginItem;
class NetConnection;
struct NetEndpoint;
struct NetParameters;
class NetworkInterfaces;
class OutputMuteControl;
class Pasteboard;
class Permissions;
class PowerAssertions;
class PowerEvents;
class ScreenCapture;
class ServiceBrowser;
class SystemSettings;
class TrayPresence;
class UnifiedLog;
class VideoEncoderFactory;
class ViewerWindows;

// The backend of each platform interface this process runs on: what makes its default instance.
// Every main installs a set at start (installLinuxBackends(); the program then installs its
// session's choice on top, installSessionBackends()). An interface asks here when it first needs its
// instance, and again after a test replaced that instance with nothing; the interfaces never name
// a backend themselves.
struct PlatformBackends {
    template <class T> using Shared = std::function<std::shared_ptr<T>()>;
    template <class T> using Owned = std::function<std::unique_ptr<T>()>;

    Shared<AudioCapture> audioCapture; // also each fresh capture of a second stream
    Shared<DesktopAccess> desktopAccess;
    Owned<DesktopColorScheme> colorScheme;
    Shared<DisplaySystem> displays;
    Shared<EventSystem> events;
    Owned<InputFeed> inputFeed; // each feed of the input relay
    // Each grab; may make none: the desktop offers no grab.
    std::function<std::unique_ptr<KeyGrab>(std::function<void(const GrabbedKeyEvent&)>)> keyGrab;
    Shared<Keychain> keychain;
    Shared<LoginItem> loginItem;
    // Each connection, and the end of them all at the program's end (NetConnection.h).
    std::function<std::shared_ptr<NetConnection>(NetEndpoint, NetParameters)> netConnection;
    std::function<bool(std::chrono::milliseconds)> cancelAllNetConnections;
    Shared<NetworkInterfaces> networkInterfaces;
    Shared<OutputMuteControl> outputMute;
    Shared<Pasteboard> pasteboard;
    Shared<Permissions> permissions;
    Shared<PowerAssertions> powerAssertions;
    Shared<PowerEvents> powerEvents;
    Shared<ScreenCapture> screenCapture;
    Owned<ServiceBrowser> serviceBrowser; // each browser
    Shared<SystemSettings> systemSettings;
    Owned<TrayPresence> trayPresence; // may make none: the desktop has no tray it can watch
    Shared<UnifiedLog> log;
    Shared<VideoEncoderFactory> videoEncoders;
    Shared<ViewerWindows> viewerWindows;
    // The frame the window manager draws around one of this program's windows (WindowFrame.h).
    std::function<std::optional<QMargins>(uintptr_t window)> windowFrame;
};

// Installs the whole set. An instance made before keeps serving until it is replaced.
void installPlatformBackends(PlatformBackends backends);

// The installed set; absent before any was installed.
std::optional<PlatformBackends> installedPlatformBackends();

// An interface used before its backend was installed is a fault of the program's start, never a
// case to live with: a line on standard error names `interface` and the call that installs it,
// then the process aborts.
[[noreturn]] void missingPlatformBackend(const char* interface);

// A default instance of `interface`, made by its installed backend.
template <class Made>
Made makeInstalledBackend(std::function<Made()> PlatformBackends::*backend, const char* interface) {
    const auto installed = installedPlatformBackends();
    if (!installed || !((*installed).*backend)) missingPlatformBackend(interface);
    return ((*installed).*backend)();
}

} // namespace lumivane
