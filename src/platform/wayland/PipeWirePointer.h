#pragma once
#include "platform/EventSystem.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace lumivane {

struct PipeWireCursor;

// The pointer of a Wayland desktop as far as this program can know it: no client may read it, so
// it is where the screen casts' cursor metadata and this program's own moves put it, in the
// desktop's points. Pointer taps hear the metadata. Safe from any thread.
class PipeWirePointer {
public:
    // A cast's cursor metadata, in the pixels of a stream whose pictures lie at `bounds` with
    // `pixelsPerPoint` of its pixels to a point: every listener hears where it is now.
    void reported(const PipeWireCursor& cursor, DisplayRect bounds, double pixelsPerPoint);
    // This program moved it there; nobody hears its own moves.
    void movedTo(EventPoint point);
    // Empty until metadata or a move placed it.
    std::optional<EventPoint> location() const;
    // True until metadata says it is hidden.
    bool visible() const;
    // Whether any metadata came.
    bool reportedOnce() const;

    // Hears the places the metadata reports until the tap goes.
    static std::unique_ptr<PointerTap> listen(const std::shared_ptr<PipeWirePointer>& pointer,
                                              std::function<void(const PointerTapEvent&)> onEvent);

private:
    mutable std::mutex mutex_;
    std::optional<EventPoint> location_;
    bool visible_ = true;
    bool reported_ = false;

    std::mutex listenersMutex_; // held while a listener runs, so a removed one never runs again
    std::map<int, std::function<void(const PointerTapEvent&)>> listeners_;
    int nextListener_ = 1;
};

} // namespace lumivane
