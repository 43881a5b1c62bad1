#pragma once
#include "platform/linux/ScreenRect.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace lumivane {

// The pointer picture of the moment: premultiplied ARGB pixels placed with their top-left corner
// at (x, y) in screen pixels.
struct XcbCursorPicture {
    int x = 0, y = 0, width = 0, height = 0;
    uint32_t serial = 0;
    std::vector<uint32_t> pixels;
};

// Reads an X screen's root window (or one monitor's rectangle of it) through MIT-SHM into one of
// two shared-memory slots, and tells from DAMAGE whether anything was drawn there since the last
// read. After a slot's first read only what changed since it last held the screen is copied into
// it, so each slot always holds the whole screen. Positions (changed parts, the pointer) are
// relative to what is read. Used by one thread at a time.
class XcbScreenReader {
public:
    static constexpr int kSlots = 2;

    ~XcbScreenReader();
    XcbScreenReader(const XcbScreenReader&) = delete;
    XcbScreenReader& operator=(const XcbScreenReader&) = delete;

    // How changed parts are read: copied by the server where they lie (into a pixmap over the
    // slot, where the server shares pixmaps), or always as whole rows.
    enum class PartReads { inPlace, wholeRows };

    // `display` is a capture name (CaptureArea). Absent, with `error`, when the display does not
    // answer, lacks MIT-SHM, DAMAGE or XFixes, or the area is malformed or off the screen.
    static std::unique_ptr<XcbScreenReader> open(const std::string& display, std::string& error,
                                                 PartReads partReads = PartReads::inPlace);
    // Whether changed parts are copied where they lie (else read as whole rows).
    bool readsPartsInPlace() const { return slots_[0].pixmap != 0; }

    int width() const { return width_; }
    int height() const { return height_; }
    // Bytes per row of a slot: 32-bit pixels, blue first, the fourth byte undefined.
    int stride() const { return width_ * 4; }
    uint8_t* pixels(int slot) const { return slots_[slot].memory; }

    // Whether anything was drawn since the last read (DAMAGE), after taking in pending events.
    bool damaged();
    // Whether notices of drawing came in since the last call (after taking in pending events).
    bool takeNotices();
    // The X connection's socket: readable when events (DAMAGE notices) may be waiting. Call
    // damaged() before waiting on it, since events already taken off the socket stay queued.
    int fileDescriptor() const;
    // Brings a slot up to date with the screen; false with `error` when the connection broke.
    // `changed` receives the parts drawn since the previous read (the whole screen at first).
    bool read(int slot, std::vector<ScreenRect>& changed, std::string& error);
    // A part of a slot the caller drew over (the pointer): taken from the screen again at the
    // slot's next read.
    void drewOver(int slot, const ScreenRect& part);
    // The current pointer picture; false when the server cannot tell.
    bool cursor(XcbCursorPicture& out);
    bool broken() const;

private:
    XcbScreenReader() = default;
    bool attachSlots(std::string& error);
    // Makes a pixmap over each slot's memory, for reading parts in place; left out when the
    // server cannot.
    void sharePixmaps();
    // The parts into the slot where they lie: copied by the server into a pixmap over the slot's
    // memory where it can make one, else as whole rows. False when the server refused.
    bool readParts(int slot, std::vector<ScreenRect> parts);

    struct Slot {
        uint32_t segment = 0;
        int id = -1;
        uint8_t* memory = nullptr;
        uint32_t pixmap = 0;                // over the memory, when the server shares pixmaps
        bool stale = true;                  // holds nothing known: read whole
        std::vector<ScreenRect> staleParts; // changed since the slot last held the screen
    };
    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
    uint32_t damage_ = 0;
    uint32_t region_ = 0; // receives the damage taken off at each read
    uint32_t copyGc_ = 0; // copies from the root, windows on it included
    int depth_ = 24;
    bool firstRead_ = true;
    uint8_t damageEvent_ = 0;
    int width_ = 0, height_ = 0;
    bool damaged_ = true;
    bool notices_ = false;
    int left_ = 0, top_ = 0;  // the area's corner on the screen
    bool wholeScreen_ = true; // otherwise damage outside the area is ignored
    Slot slots_[kSlots];
};

} // namespace lumivane
