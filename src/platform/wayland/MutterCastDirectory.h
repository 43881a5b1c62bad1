#pragma once
#include "platform/EventSystem.h"
#include "platform/wayland/PipeWirePointer.h"
#include "platform/wayland/PipeWireScreenCapture.h"

#include <QDBusConnection>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace lumivane {

class MutterInputInjector;

// The compositor's screen casts that run now, as input and the pointer relay see them: where each
// one's pictures lie in the desktop, and the remote desktop session through which input reaches
// the compositor (none where the compositor offers no remote desktop). Input goes through the cast
// under the pointer (else the first); the pointer's place is where the injected moves and the
// casts' cursor metadata left it. Safe from any thread.
class MutterCastDirectory {
public:
    struct Cast {
        QDBusConnection bus;
        QString remoteDesktopPath, streamPath; // no remote desktop path: the cast takes no input
        DisplayRect bounds;                    // in the desktop's points
        // The stream's pixels for one point until its pictures' size is known; from then on that
        // size against `bounds` says it (a monitor's scale is the compositor's, not ours).
        double pixelsPerPoint = 1;
    };

    MutterCastDirectory();
    ~MutterCastDirectory();
    MutterCastDirectory(const MutterCastDirectory&) = delete;
    MutterCastDirectory& operator=(const MutterCastDirectory&) = delete;

    // A token for remove(); removing lets go of every key and button pressed through the cast.
    int add(Cast cast);
    void remove(int token);
    void setBounds(int token, DisplayRect bounds);
    // The size of the stream's pictures, once its format is agreed and each time it changes.
    void setStreamSize(int token, int width, int height);
    bool empty() const;
    // Whether a cast runs with a remote desktop session to take the input.
    bool takesInput() const;

    // False when no cast runs to take the input, or the one under the pointer takes none.
    bool moveTo(EventPoint point);
    bool button(MouseButton button, bool pressed);
    // Pixels; positive dy scrolls down.
    bool scroll(double dx, double dy);
    bool key(uint16_t macKeyCode, bool pressed);
    // Lets go of every key and button pressed through any cast.
    void releaseAll();

    // The cast's pointer metadata, in its stream's pixels.
    void cursorMoved(int token, const PipeWireCursor& cursor);
    // Until placed, the middle of the first cast; none while no cast runs.
    std::optional<EventPoint> pointer() const;
    // Where the casts' metadata and the injected moves put the pointer, and who hears the metadata.
    const std::shared_ptr<PipeWirePointer>& pointerFeed() const { return pointer_; }

private:
    struct Entry;
    Entry* under(std::optional<EventPoint> point);

    mutable std::mutex mutex_;
    std::map<int, std::unique_ptr<Entry>> casts_;
    int nextToken_ = 1;
    const std::shared_ptr<PipeWirePointer> pointer_ = std::make_shared<PipeWirePointer>();
};

} // namespace lumivane
