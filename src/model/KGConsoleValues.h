#pragma once
#include "input/KGInputBindingsPort.h"
#include "platform/UserDefaults.h"
#include "support/KGDisplayCapturePreset.h"
#include "support/KGDisplaySenderLanguage.h"
#include "support/KGStreamSettings.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumivane {

// What the engine console shows, as plain values the console model hands its views. Texts the
// engine makes (status lines, names, sizes) come ready; the views word the rest themselves.

// The console's header, control deck, toolbar and footer.
struct KGConsoleOverview {
    KGDisplaySenderLanguage language = KGDisplaySenderLanguage::english;
    // Every session summed up ("Ready", "1 live").
    std::string summaryStatus;
    bool anyStreaming = false;
    bool anyConnected = false;
    // The program goes on by itself once this computer's screen is readable (GNOME's compositor
    // silent): something would dial a receiver, or a session still shows.
    bool goesOnOnceReadable = false;
    bool hasLocalInterfaces = false;
    // This computer's interfaces in one line, or the words for none.
    std::string interfaces;
    bool showingPermissionAssistant = false;
    // The program's menu shows in a tray; otherwise it is the main window's ≡ menu.
    bool menuInTray = true;

    // Stop All has something to stop.
    bool stopAllOffered() const { return anyConnected || goesOnOnceReadable; }
};

// One session as its card and the status menu show it.
struct KGConsoleSession {
    std::string id;
    // "Session 2": its place in the list.
    std::string title;
    std::string status;
    bool connected = false;
    bool streaming = false;
    // A receiver address and an interface to dial from are both set.
    bool hasDialAddresses = false;
    // The transport's name and the interface it dials from as a person reads it.
    std::string transport;
    std::string localInterface;
    // Empty while no receiver is known.
    std::string receiverName;
    std::string receiverSubtitle;
    KGDisplayCaptureSource captureSource = KGDisplayCaptureSource::desktopMirror;
    std::string streamResolution;
    int64_t senderFPS = 0;
    bool audioEnabled = false;
    double brightness = 1.0;
    double volume = 1.0;
    std::string receiverPanel;
    std::string virtualDisplay;
    bool supportsNightShift = false;
    bool nightShift = false;
    bool supportsTrueTone = false;
    bool trueTone = false;
};

// A choice in a picker: what it shows and the value it stands for.
struct KGConsoleOption {
    std::string text;
    std::string tag;
    bool operator==(const KGConsoleOption&) const = default;
};

// One row of the setup check; its texts are keys of the language files.
struct KGConsoleCheck {
    enum class State { passed, attention, pending };
    std::string id;
    State state = State::pending;
    std::string titleKey;
    std::string detailKey;
    std::map<std::string, std::string> values;
    // The detail sends the person to the Permissions window: the row offers to open it.
    bool opensPermissions = false;
};

// One session's settings sheet.
struct KGConsoleSessionSettings {
    std::string title;
    bool connected = false;
    bool streaming = false;

    // Connection: the offered choices (tags: transport raw values, interface addresses, receiver
    // identities) and the stored values, which need not be among them.
    std::vector<KGConsoleOption> transports;
    std::string transport;
    std::vector<KGConsoleOption> interfaces;
    std::string localInterfaceIP;
    std::vector<KGConsoleOption> receivers;
    std::string selectedReceiverID;
    std::string receiverIP;

    // Output and input.
    KGDisplayCaptureSource captureSource = KGDisplayCaptureSource::desktopMirror;
    KGDisplayCapturePreset preset = KGDisplayCapturePreset::standard1080p;
    KGDisplayCodecPreference codec = KGDisplayCodecPreference::automatic;
    bool matchRenderToStream = false;
    bool audioEnabled = false;
    // The add-ons that relay sound and share keyboard and mouse are on.
    bool soundRelay = false;
    bool keyboardSharing = false;
    KGInputControlRole role = KGInputControlRole::off;
    KGInputGestureMode gesture = KGInputGestureMode::native;
    // The receiver's permissions to send and to listen to input, as it last said.
    std::optional<bool> receiverAccessibility;
    std::optional<bool> receiverInputMonitoring;

    // Diagnostics.
    std::vector<KGConsoleCheck> checks;
    bool cableTesting = false;
    std::optional<double> cableResult;
    // Streaming with a display profile and not restarting already.
    bool captureRestartable = false;
    std::string captureDisplay;
    std::string displayState;
};

// What this computer lets the program do, one row each for the display, input and sound: keys of
// the language files, with the values their texts name.
struct KGConsoleAccess {
    // What the window needs of this computer: the X display, or GNOME's compositor, which is asked
    // again by itself where it does not answer.
    const char* introKey = "sender.permissions.intro";
    struct Row {
        const char* titleKey = "";
        const char* stateKey = "";
        // None while nothing is missing: a row that waits for another one is no fault of its own.
        const char* fixKey = nullptr;
        // Not known yet (a service not answered yet): neither allowed nor missing.
        bool pending = false;
    };
    std::array<Row, 3> rows;
    // "display" and "user".
    std::map<std::string, std::string> values;
};

// The bindings editor's way to one session's list.
using KGConsoleBindings = KGInputBindingsPort;

// The longest receiver address the console takes, in characters: the longest host name DNS allows
// (an IPv4 or IPv6 address, zone included, is far shorter). A session stores more, in bytes.
inline constexpr size_t kConsoleMaxAddressLength = 253;
static_assert(kConsoleMaxAddressLength * 4 <= kMaxStoredOutsideText);

} // namespace lumivane
